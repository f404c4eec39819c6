// Every Qt widget header starts here. This copy stands first on the include path of the layers
// below the windows (kuv_no_widgets in cmake/KuvTargets.cmake), so a widget there stops the build.
#error "A widget header in a layer below the windows: dialogs and forms belong to the window layer"
