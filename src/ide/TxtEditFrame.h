// The text editor's document frame; its own class so that the text template
// creates frames of its own kind. Owned like every document frame.
#pragma once

#include "ide/ChildFrame.h"

class CTxtEditFrame : public CChildFrame
{
public:
    using CChildFrame::CChildFrame;
};
