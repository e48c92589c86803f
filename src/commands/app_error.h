// Kept while other modules move to common/app_error.h.
#pragma once
#include "common/app_error.h"
