/* A library that is no plug-in: it exports no plugin_desc. */
__attribute__((visibility("default"))) int not_a_plugin(void) { return 7; }
