// An engine library of an older interface (built by the cv-core tests): the
// loader must refuse it.
#include "cv-core/engine_abi.h"

namespace {
const cv_engine_api kOld = {CV_ENGINE_ABI - 1};
}

extern "C" __attribute__((visibility("default"))) const cv_engine_api* cv_engine_entry(void) { return &kOld; }
