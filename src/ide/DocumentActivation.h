// Opening a file in one document template, or bringing forward the document
// of that template that already shows it, and making a document's frame the
// active tab. The application's document routing is built on these.
#pragma once

#include <wx/docview.h>

// Whether a document's path and a path name one file: the same path (after
// folding its separators), or another path to the same existing file.
bool IsSameDocumentFile(const wxString& documentPath, const wxString& path);

// The last document of the template that shows the file at path: by the
// same path (after folding its separators), or by another path to the same
// existing file; null when none.
wxDocument* FindTemplateDocument(wxDocTemplate* pTemplate, const wxString& path);

// Brings the template's document of that path forward, or opens a new one;
// null when the template could not open the file.
wxDocument* OpenOrActivate(wxDocTemplate* pTemplate, const wxString& path);

// Makes the frame of the document's first view the main frame's active child
// and gives its window the keyboard focus.
void ActivateDocumentFrame(wxDocument* pDocument);
