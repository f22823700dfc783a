// The system firewall's list of authorised programs and open ports, as the
// IDE's authorisation code (CFirewallControl) sees it: a service that makes a
// manager, whose local policy has a current profile, which holds the
// authorised applications and the globally open ports. Every call reports
// whether it worked; what a failure means is the caller's business.
//
// Linux desktops have no firewall service of this kind, so SystemFirewall()
// is a service that can make no manager. Tests give CFirewallControl a fake
// service of their own.
#pragma once

#include <memory>
#include <wx/string.h>

namespace platform {

// The firewall's boolean: true is all bits set; anything else reads as false
// where a flag is compared with it.
using FirewallBool = short;
constexpr FirewallBool kFirewallTrue = -1;
constexpr FirewallBool kFirewallFalse = 0;

// Protocol numbers of open ports.
constexpr long kFirewallProtocolTcp = 6;
constexpr long kFirewallProtocolUdp = 17;

class FirewallAuthorizedApplication
{
public:
    virtual ~FirewallAuthorizedApplication() = default;
    virtual bool GetEnabled(FirewallBool& enabled) = 0;
    virtual bool SetProcessImageFileName(const wxString& path) = 0;
    virtual bool SetName(const wxString& name) = 0;
};

class FirewallAuthorizedApplications
{
public:
    virtual ~FirewallAuthorizedApplications() = default;
    // The entry of that program path; false when it is not listed.
    virtual bool Item(const wxString& path, std::unique_ptr<FirewallAuthorizedApplication>& app) = 0;
    virtual bool Add(FirewallAuthorizedApplication& app) = 0;
    virtual bool Remove(const wxString& path) = 0;
};

class FirewallOpenPort
{
public:
    virtual ~FirewallOpenPort() = default;
    virtual bool GetEnabled(FirewallBool& enabled) = 0;
    virtual bool SetPort(long port) = 0;
    virtual bool SetProtocol(long protocol) = 0;
    virtual bool SetName(const wxString& name) = 0;
};

class FirewallOpenPorts
{
public:
    virtual ~FirewallOpenPorts() = default;
    // The entry of that port; false when it is not listed.
    virtual bool Item(long port, long protocol, std::unique_ptr<FirewallOpenPort>& openPort) = 0;
    virtual bool Add(FirewallOpenPort& openPort) = 0;
    virtual bool Remove(long port, long protocol) = 0;
};

class FirewallProfile
{
public:
    virtual ~FirewallProfile() = default;
    virtual bool GetFirewallEnabled(FirewallBool& enabled) = 0;
    virtual bool SetFirewallEnabled(FirewallBool enabled) = 0;
    virtual bool GetAuthorizedApplications(std::unique_ptr<FirewallAuthorizedApplications>& apps) = 0;
    virtual bool GetGloballyOpenPorts(std::unique_ptr<FirewallOpenPorts>& ports) = 0;
    virtual bool GetExceptionsNotAllowed(FirewallBool& value) = 0;
    virtual bool SetExceptionsNotAllowed(FirewallBool value) = 0;
    virtual bool GetNotificationsDisabled(FirewallBool& value) = 0;
    virtual bool SetNotificationsDisabled(FirewallBool value) = 0;
    virtual bool GetUnicastResponsesToMulticastBroadcastDisabled(FirewallBool& value) = 0;
    virtual bool SetUnicastResponsesToMulticastBroadcastDisabled(FirewallBool value) = 0;
};

class FirewallPolicy
{
public:
    virtual ~FirewallPolicy() = default;
    virtual bool GetCurrentProfile(std::unique_ptr<FirewallProfile>& profile) = 0;
};

class FirewallManager
{
public:
    virtual ~FirewallManager() = default;
    virtual bool GetLocalPolicy(std::unique_ptr<FirewallPolicy>& policy) = 0;
};

class FirewallService
{
public:
    virtual ~FirewallService() = default;
    virtual bool CreateManager(std::unique_ptr<FirewallManager>& manager) = 0;
    virtual bool CreateAuthorizedApplication(std::unique_ptr<FirewallAuthorizedApplication>& app) = 0;
    virtual bool CreateOpenPort(std::unique_ptr<FirewallOpenPort>& openPort) = 0;
};

// The firewall of this system: none, so every creation fails.
FirewallService& SystemFirewall();

} // namespace platform
