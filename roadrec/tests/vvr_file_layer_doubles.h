// Doubles of the file layer's end and of the per-kind name builders and done
// handlers that the pipeline set-up keeps, for the tests of the pipeline
// layer without the file layer.
#pragma once

// How often RECORD_VVR_FileMan_DeInit was called in this process.
int VvrFileManDeInits();
