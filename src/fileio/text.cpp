// Placeholder: replaced by the text operations.
#include "fileio/text.h"
