/*
 * Reads strings from the program's string table and splits a command's string at its first line
 * break into a status prompt and a tool tip.
 */
#include "ide/ResString.h"

#include "ide/CommandIds.h"
#include "platform/ResourceModule.h"

wxString LoadResString(unsigned id)
{
    wxString text;
    platform::OwnResources().LoadString(id, text);
    return text;
}

wxString CommandPrompt(unsigned id)
{
    return LoadResString(ide::CommandNumber(id)).BeforeFirst('\n');
}

wxString CommandTip(unsigned id)
{
    const wxString text = LoadResString(ide::CommandNumber(id));
    return text.Find('\n') == wxNOT_FOUND ? wxString() : text.AfterFirst('\n');
}
