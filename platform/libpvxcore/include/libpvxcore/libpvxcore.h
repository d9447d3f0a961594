// The media framework under the recorder pipeline: started once per process
// before the pipeline and ended after it. Both calls may be repeated.
#pragma once

// Starts the framework; cache_path names its plug-in cache (null: none).
// 0 (also when it runs already), or -1.
int pvx_init(const char* cache_path);
// Ends it; 0 (also when it does not run).
int pvx_deinit();
// 1 while started, else 0.
int pvx_is_running();
