#include "ParserHelper.h"
