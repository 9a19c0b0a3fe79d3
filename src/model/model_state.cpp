// The one instance of the model state.
#include "model/model_state.h"

const std::array<const char*, model_table_count> model_table_names = {"vars", "func", "prtcls", "lgrng"};

ModelState model;
