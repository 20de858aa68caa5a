#include "CompressDialog.h"
