#include <gtest/gtest.h>

#include <map>

#include "shell/core/ShellSettings.h"

namespace {

TEST(ReadCommandLine, TakesTheLastCfgArgument)
{
    const struct
    {
        std::vector<wxString> args;
        wxString expected;
    } cases[] = {
        {{"/cfg:/home/u/demo.phf", "/Start"}, "/home/u/demo.phf"},
        {{"-CFG:x.phf"}, "x.phf"},
        {{"/Cfg:x.phf"}, "x.phf"},
        {{"/cfg", "x.phf"}, ""},
        {{"/cfgx:y"}, ""},
        {{"cfg:x"}, ""},
        {{"/cfg:a.phf", "/cfg:b.phf"}, "b.phf"},
        {{"/cfg:a.phf", "/cfg:"}, ""},
        {{"/cfg:C:\\Site\\demo.phf"}, "C:\\Site\\demo.phf"},
        {{"/Start"}, ""},
        {{""}, ""},
    };
    for (const auto& c : cases) {
        CShellSettings settings;
        settings.ReadCommandLine(c.args);
        EXPECT_EQ(settings.m_strConfigFile, c.expected) << c.args.front();
    }
}

} // namespace
