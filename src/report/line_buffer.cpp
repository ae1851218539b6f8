// The one text buffer of the program: the command tail first, then every
// piece of report text, formatted and printed at once.
#include "report/text_output.h"

char LineBuffer[kLineBufferSize];
