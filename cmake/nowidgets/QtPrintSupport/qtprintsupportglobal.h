// Every Qt print dialog header starts here; see QtWidgets/qtwidgetsglobal.h beside it.
#error "A print dialog header in a layer below the windows: dialogs and forms belong to the window layer"
