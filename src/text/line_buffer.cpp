// The one text buffer of the program: the command tail first, then every
// piece of report text, formatted and printed at once.
#include "text/line_buffer.h"

char LineBuffer[kLineBufferSize];
char LineEnd[] = "\r\n";
