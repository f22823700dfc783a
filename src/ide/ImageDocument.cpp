/*
 * Registers the image document class with wx's dynamic class system.
 */
#include "ide/ImageDocument.h"

wxIMPLEMENT_DYNAMIC_CLASS(CImageDocument, CMyBaseDoc);
