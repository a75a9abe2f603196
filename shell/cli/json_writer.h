// The writer lives with the documents, which write experiment files too.
#pragma once

#include "platform/json_writer.h"
