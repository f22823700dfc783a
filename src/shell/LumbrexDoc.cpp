/*
 * Registers CLumbrexDoc's class info, so the document template can create it.
 */
#include "shell/LumbrexDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CLumbrexDoc, wxDocument);
