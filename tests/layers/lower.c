// A layer below the windows; its sources play no part in the check.
int kuv_lower_layer(void) { return 0; }
