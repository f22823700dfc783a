// The firewall authorisation against a fake firewall: what is added to the
// authorised programs, which code each failing step gives, and that a
// system without a firewall service changes nothing.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <wx/stdpaths.h>

#include "ide/FirewallControl.h"

using namespace platform;

namespace {

// What the fake keeps for each listed program path. A default entry has an empty name and is
// enabled, so an application made by CreateAuthorizedApplication and then added is stored as
// enabled.
struct AppEntry
{
    wxString name;
    FirewallBool enabled = kFirewallTrue;
};

// One firewall profile in memory; each step can be made to fail.
struct FakeFirewall : FirewallService
{
    // Listed programs keyed by path: the path Item and Remove are asked for, or the one an added
    // App was given through SetProcessImageFileName.
    std::map<wxString, AppEntry> apps;
    // Open ports keyed by (port, protocol); the value is that port's enabled flag, and Ports::Add
    // always stores kFirewallTrue.
    std::map<std::pair<long, long>, FirewallBool> ports;
    // Profile reads and writes these two flags directly, so a change made through CFirewallControl
    // shows here at once, and a test can set them before a call.
    FirewallBool firewallEnabled = kFirewallTrue;
    FirewallBool exceptionsNotAllowed = kFirewallFalse;
    // Names of the steps that fail: "manager", "policy", "profile", "apps",
    // "appEnabled", "createApp", "imageName", "name", "add", "remove", ...
    std::set<std::string> failing;

    // True when the named step was put in failing; the steps check this at the start or end of
    // their call.
    bool Fails(const char* step) const { return failing.count(step) != 0; }

    // Holds its own copy of the entry. SetName and SetProcessImageFileName change only this copy,
    // and the listing changes only when Apps::Add copies it back.
    struct App : FirewallAuthorizedApplication
    {
        FakeFirewall& fw;
        wxString path;
        AppEntry entry;
        App(FakeFirewall& f, wxString p, AppEntry e) : fw(f), path(std::move(p)), entry(std::move(e)) {}
        // Writes the stored flag even when the step fails; only the return value reports the
        // failure.
        bool GetEnabled(FirewallBool& enabled) override
        {
            enabled = entry.enabled;
            return !fw.Fails("appEnabled");
        }
        bool SetProcessImageFileName(const wxString& p) override
        {
            path = p;
            return !fw.Fails("imageName");
        }
        bool SetName(const wxString& n) override
        {
            entry.name = n;
            return !fw.Fails("name");
        }
    };

    struct Apps : FirewallAuthorizedApplications
    {
        FakeFirewall& fw;
        explicit Apps(FakeFirewall& f) : fw(f) {}
        // An unlisted path gives false and leaves app untouched.
        bool Item(const wxString& path, std::unique_ptr<FirewallAuthorizedApplication>& app) override
        {
            auto it = fw.apps.find(path);
            if (it == fw.apps.end())
                return false;
            app = std::make_unique<App>(fw, path, it->second);
            return true;
        }
        // Expects an App made by this fake, from CreateAuthorizedApplication or Item. Storing
        // under its path replaces any entry already there, which is how a listed program gets the
        // new name in the "added again" cases.
        bool Add(FirewallAuthorizedApplication& app) override
        {
            if (fw.Fails("add"))
                return false;
            auto& added = static_cast<App&>(app);
            fw.apps[added.path] = added.entry;
            return true;
        }
        // False when "remove" fails or when the path is not listed, because erase then returns 0.
        bool Remove(const wxString& path) override { return !fw.Fails("remove") && fw.apps.erase(path) == 1; }
    };

    // The port steps never fail, so port calls on a connected control depend only on the stored
    // map.
    struct Ports : FirewallOpenPorts
    {
        FakeFirewall& fw;
        explicit Ports(FakeFirewall& f) : fw(f) {}
        // SetPort and SetProtocol fill the key that Ports::Add stores under; the name is taken and
        // dropped.
        struct Port : FirewallOpenPort
        {
            long port = 0, protocol = 0;
            FirewallBool enabled = kFirewallTrue;
            bool GetEnabled(FirewallBool& e) override
            {
                e = enabled;
                return true;
            }
            bool SetPort(long p) override
            {
                port = p;
                return true;
            }
            bool SetProtocol(long p) override
            {
                protocol = p;
                return true;
            }
            bool SetName(const wxString&) override { return true; }
        };
        // A port absent for that protocol gives false; 8080 over TCP being open says nothing about
        // 8080 over UDP.
        bool Item(long port, long protocol, std::unique_ptr<FirewallOpenPort>& openPort) override
        {
            auto it = fw.ports.find({port, protocol});
            if (it == fw.ports.end())
                return false;
            auto p = std::make_unique<Port>();
            p->enabled = it->second;
            openPort = std::move(p);
            return true;
        }
        bool Add(FirewallOpenPort& openPort) override
        {
            auto& p = static_cast<Port&>(openPort);
            fw.ports[{p.port, p.protocol}] = kFirewallTrue;
            return true;
        }
        bool Remove(long port, long protocol) override { return fw.ports.erase({port, protocol}) == 1; }
    };

    // The notification and unicast/multicast getters and setters always fail. That is how the last
    // two checks of the round-trip test get their error codes without adding names to failing.
    struct Profile : FirewallProfile
    {
        FakeFirewall& fw;
        explicit Profile(FakeFirewall& f) : fw(f) {}
        bool GetFirewallEnabled(FirewallBool& e) override
        {
            e = fw.firewallEnabled;
            return true;
        }
        bool SetFirewallEnabled(FirewallBool e) override
        {
            fw.firewallEnabled = e;
            return true;
        }
        bool GetAuthorizedApplications(std::unique_ptr<FirewallAuthorizedApplications>& apps) override
        {
            if (fw.Fails("apps"))
                return false;
            apps = std::make_unique<Apps>(fw);
            return true;
        }
        bool GetGloballyOpenPorts(std::unique_ptr<FirewallOpenPorts>& ports) override
        {
            ports = std::make_unique<Ports>(fw);
            return true;
        }
        // Like App::GetEnabled, it writes the value even when "exceptions" fails.
        bool GetExceptionsNotAllowed(FirewallBool& v) override
        {
            v = fw.exceptionsNotAllowed;
            return !fw.Fails("exceptions");
        }
        bool SetExceptionsNotAllowed(FirewallBool v) override
        {
            fw.exceptionsNotAllowed = v;
            return !fw.Fails("exceptions");
        }
        bool GetNotificationsDisabled(FirewallBool&) override { return false; }
        bool SetNotificationsDisabled(FirewallBool) override { return false; }
        bool GetUnicastResponsesToMulticastBroadcastDisabled(FirewallBool&) override { return false; }
        bool SetUnicastResponsesToMulticastBroadcastDisabled(FirewallBool) override { return false; }
    };

    // Manager gives Policy and Policy gives Profile, each under its own failure name. This mirrors
    // the order CFirewallControl::Connect is expected to walk, shown by the codes in
    // EachFailingStepGivesItsCode.
    struct Policy : FirewallPolicy
    {
        FakeFirewall& fw;
        explicit Policy(FakeFirewall& f) : fw(f) {}
        bool GetCurrentProfile(std::unique_ptr<FirewallProfile>& profile) override
        {
            if (fw.Fails("profile"))
                return false;
            profile = std::make_unique<Profile>(fw);
            return true;
        }
    };

    struct Manager : FirewallManager
    {
        FakeFirewall& fw;
        explicit Manager(FakeFirewall& f) : fw(f) {}
        bool GetLocalPolicy(std::unique_ptr<FirewallPolicy>& policy) override
        {
            if (fw.Fails("policy"))
                return false;
            policy = std::make_unique<Policy>(fw);
            return true;
        }
    };

    bool CreateManager(std::unique_ptr<FirewallManager>& manager) override
    {
        if (Fails("manager"))
            return false;
        manager = std::make_unique<Manager>(*this);
        return true;
    }
    // A fresh application with an empty path and a default entry, which the caller fills in before
    // Apps::Add.
    bool CreateAuthorizedApplication(std::unique_ptr<FirewallAuthorizedApplication>& app) override
    {
        if (Fails("createApp"))
            return false;
        app = std::make_unique<App>(*this, wxString(), AppEntry{});
        return true;
    }
    bool CreateOpenPort(std::unique_ptr<FirewallOpenPort>& openPort) override
    {
        openPort = std::make_unique<Ports::Port>();
        return true;
    }
};

// The test binary's own path, the key AuthorizeOwnProgram is expected to list.
wxString OwnProgram()
{
    return wxStandardPaths::Get().GetExecutablePath();
}

// Each case starts from a new fake, so no entry carries over from the case before.
TEST(AuthorizeOwnProgram, ListsTheRunningProgramUnderTheApplicationName)
{
    struct Case
    {
        const char* what;
        bool listed;
        FirewallBool enabled;
        const char* expectedName;
    };
    const Case cases[] = {
        {"not listed: added", false, kFirewallTrue, "Korvane"},
        {"listed and enabled: left alone", true, kFirewallTrue, "Old name"},
        {"listed but disabled: added again", true, kFirewallFalse, "Korvane"},
        // Only the firewall's own true value counts as enabled.
        {"listed with another non-zero flag: added again", true, 1, "Korvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFirewall fw;
        if (c.listed)
            fw.apps[OwnProgram()] = AppEntry{"Old name", c.enabled};
        // Uses the given fake rather than the system's firewall service.
        AuthorizeOwnProgram("Korvane", fw);
        ASSERT_EQ(fw.apps.count(OwnProgram()), 1u);
        EXPECT_EQ(fw.apps[OwnProgram()].name, c.expectedName);
        // Enabled in every case: the left-alone entry was stored enabled, and a re-added one gets
        // the default entry's true value.
        EXPECT_EQ(fw.apps[OwnProgram()].enabled, kFirewallTrue);
    }
}

TEST(AuthorizeOwnProgram, WithoutAFirewallServiceNothingHappens)
{
    AuthorizeOwnProgram("Korvane"); // the system's: none on this platform

    // A control built without a service uses the system's one. Connect fails at the first step,
    // and the authorization that follows is refused as not connected.
    CFirewallControl control;
    EXPECT_EQ(control.Connect(), FW_ERR_CREATE_SETTING_MANAGER);
    EXPECT_EQ(control.AuthorizeProgram(L"/bin/true", L"True"), FW_ERR_INITIALIZED);
}

TEST(FirewallControl, EachFailingStepGivesItsCode)
{
    struct Case
    {
        const char* failing;
        FW_ERROR_CODE connect;
        FW_ERROR_CODE authorize;
    };
    // The first three failures stop Connect, so AuthorizeProgram reports not being connected. The
    // rest connect and fail inside AuthorizeProgram at the named step. Apps stays empty in every
    // case because Add is never reached or fails itself.
    const Case cases[] = {
        {"manager", FW_ERR_CREATE_SETTING_MANAGER, FW_ERR_INITIALIZED},
        {"policy", FW_ERR_LOCAL_POLICY, FW_ERR_INITIALIZED},
        {"profile", FW_ERR_PROFILE, FW_ERR_INITIALIZED},
        {"apps", FW_NOERROR, FW_ERR_AUTH_APPLICATIONS},
        {"createApp", FW_NOERROR, FW_ERR_CREATE_APP_INSTANCE},
        {"imageName", FW_NOERROR, FW_ERR_PUT_PROCESS_IMAGE_NAME},
        {"name", FW_NOERROR, FW_ERR_PUT_REGISTER_NAME},
        {"add", FW_NOERROR, FW_ERR_ADD_TO_COLLECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        FakeFirewall fw;
        fw.failing.insert(c.failing);
        CFirewallControl control(fw);
        EXPECT_EQ(control.Connect(), c.connect);
        EXPECT_EQ(control.AuthorizeProgram(L"/opt/ide/korvane", L"Korvane"), c.authorize);
        EXPECT_TRUE(fw.apps.empty());
    }
}

TEST(FirewallControl, ArgumentsAreCheckedAfterTheConnection)
{
    FakeFirewall fw;
    CFirewallControl control(fw);
    bool authorized = true;
    // Before Connect the call is refused and the out value is still set to false.
    EXPECT_EQ(control.IsProgramAuthorized(L"/x", authorized), FW_ERR_INITIALIZED);
    EXPECT_FALSE(authorized);

    ASSERT_EQ(control.Connect(), FW_NOERROR);
    // Connecting twice reports the same code as using the control before connecting.
    EXPECT_EQ(control.Connect(), FW_ERR_INITIALIZED);
    // A null argument and an empty string give different codes.
    EXPECT_EQ(control.IsProgramAuthorized(nullptr, authorized), FW_ERR_INVALID_ARG);
    EXPECT_EQ(control.IsProgramAuthorized(L"", authorized), FW_ERR_SYS_ALLOC_STRING);
    EXPECT_EQ(control.AuthorizeProgram(L"/x", nullptr), FW_ERR_INVALID_ARG);
    EXPECT_EQ(control.AuthorizeProgram(L"/x", L""), FW_ERR_SYS_ALLOC_STRING);
    EXPECT_TRUE(fw.apps.empty());

    // Item finds "/x" but reading its flag fails. AuthorizeProgram returns the same code, so it
    // reads the listed entry before adding anything.
    fw.failing.insert("appEnabled");
    fw.apps[L"/x"] = AppEntry{"X", kFirewallTrue};
    EXPECT_EQ(control.IsProgramAuthorized(L"/x", authorized), FW_ERR_APP_ENABLED);
    EXPECT_EQ(control.AuthorizeProgram(L"/x", L"X"), FW_ERR_APP_ENABLED);

    // After Disconnect, calls are refused as before the first Connect.
    EXPECT_EQ(control.Disconnect(), FW_NOERROR);
    EXPECT_EQ(control.AuthorizeProgram(L"/x", L"X"), FW_ERR_INITIALIZED);
}

TEST(FirewallControl, ProgramsPortsAndSettingsRoundTrip)
{
    FakeFirewall fw;
    CFirewallControl control(fw);
    ASSERT_EQ(control.Connect(), FW_NOERROR);

    ASSERT_EQ(control.AuthorizeProgram(L"/opt/a", L"A"), FW_NOERROR);
    bool authorized = false;
    EXPECT_EQ(control.IsProgramAuthorized(L"/opt/a", authorized), FW_NOERROR);
    EXPECT_TRUE(authorized);
    EXPECT_EQ(control.RemoveAuthorizedProgram(L"/opt/a"), FW_NOERROR);
    EXPECT_TRUE(fw.apps.empty());
    EXPECT_EQ(control.RemoveAuthorizedProgram(L"/opt/a"), FW_NOERROR); // not listed: nothing to do

    bool open = true;
    // No port is stored yet, so the port is reported closed with no error.
    EXPECT_EQ(control.IsPortOpen(8080, kFirewallProtocolTcp, open), FW_NOERROR);
    EXPECT_FALSE(open);
    EXPECT_EQ(control.OpenPort(8080, kFirewallProtocolTcp, L"web"), FW_NOERROR);
    EXPECT_EQ(control.IsPortOpen(8080, kFirewallProtocolTcp, open), FW_NOERROR);
    EXPECT_TRUE(open);
    EXPECT_EQ(control.IsPortOpen(8080, kFirewallProtocolUdp, open), FW_NOERROR);
    EXPECT_FALSE(open);
    EXPECT_EQ(control.ClosePort(8080, kFirewallProtocolTcp), FW_NOERROR);
    EXPECT_TRUE(fw.ports.empty());

    bool on = false;
    // IsFirewallOn treats this flag more loosely than AuthorizeOwnProgram treats an application's
    // enabled flag.
    fw.firewallEnabled = 1; // any non-zero value is on
    EXPECT_EQ(control.IsFirewallOn(on), FW_NOERROR);
    EXPECT_TRUE(on);
    EXPECT_EQ(control.TurnFirewallOff(), FW_NOERROR);
    EXPECT_EQ(fw.firewallEnabled, kFirewallFalse);
    EXPECT_EQ(control.TurnFirewallOn(), FW_NOERROR);
    EXPECT_EQ(fw.firewallEnabled, kFirewallTrue);

    bool value = false;
    EXPECT_EQ(control.SetExceptionsNotAllowed(true), FW_NOERROR);
    EXPECT_EQ(fw.exceptionsNotAllowed, kFirewallTrue);
    EXPECT_EQ(control.GetExceptionsNotAllowed(value), FW_NOERROR);
    EXPECT_TRUE(value);
    fw.failing.insert("exceptions");
    // With "exceptions" failing, the getter gives its own code even though Profile wrote the value
    // first.
    EXPECT_EQ(control.GetExceptionsNotAllowed(value), FW_ERR_EXCEPTION_NOT_ALLOWED);
    EXPECT_EQ(control.GetNotificationsDisabled(value), FW_ERR_NOTIFICATION_DISABLED);
    EXPECT_EQ(control.SetMulticastResponsesDisabled(true), FW_ERR_UNICAST_MULTICAST);
}

} // namespace
