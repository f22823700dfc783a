// Authorisation of korvane with the system firewall, done once at start-up
// (AuthorizeOwnProgram) and silent in every outcome.
//
// CFirewallControl wraps the firewall's current profile
// (platform/Firewall.h). Every operation returns an FW_ERROR_CODE, 0 on
// success; internally a failed step throws its code, which the operation
// catches and returns, so no exception leaves the class. The objects got so
// far are released on both paths (they are owned by smart pointers).
#pragma once

#include <memory>
#include <wx/string.h>

#include "platform/Firewall.h"

enum FW_ERROR_CODE {
    FW_NOERROR = 0,
    FW_ERR_INITIALIZED = 1, // not connected; for Connect: connected already
    FW_ERR_CREATE_SETTING_MANAGER = 2,
    FW_ERR_LOCAL_POLICY = 3,
    FW_ERR_PROFILE = 4,
    FW_ERR_FIREWALL_IS_ENABLED = 5,
    FW_ERR_FIREWALL_ENABLED = 6,
    FW_ERR_INVALID_ARG = 7,
    FW_ERR_AUTH_APPLICATIONS = 8,
    FW_ERR_APP_ENABLED = 9,
    FW_ERR_CREATE_APP_INSTANCE = 10,
    FW_ERR_SYS_ALLOC_STRING = 11,
    FW_ERR_PUT_PROCESS_IMAGE_NAME = 12,
    FW_ERR_PUT_REGISTER_NAME = 13,
    FW_ERR_ADD_TO_COLLECTION = 14,
    FW_ERR_REMOVE_FROM_COLLECTION = 15,
    FW_ERR_GLOBAL_OPEN_PORTS = 16,
    FW_ERR_PORT_IS_ENABLED = 17,
    FW_ERR_UNUSED = 18,
    FW_ERR_CREATE_PORT_INSTANCE = 19,
    FW_ERR_SET_PORT_NUMBER = 20,
    FW_ERR_SET_IP_PROTOCOL = 21,
    FW_ERR_EXCEPTION_NOT_ALLOWED = 22,
    FW_ERR_NOTIFICATION_DISABLED = 23,
    FW_ERR_UNICAST_MULTICAST = 24,
};

class CFirewallControl
{
public:
    explicit CFirewallControl(platform::FirewallService& service = platform::SystemFirewall());
    ~CFirewallControl();
    CFirewallControl(const CFirewallControl&) = delete;
    CFirewallControl& operator=(const CFirewallControl&) = delete;

    FW_ERROR_CODE Connect();
    FW_ERROR_CODE Disconnect();
    bool IsConnected() const { return m_pProfile != nullptr; }

    // Null texts stand for missing arguments (code 7), empty ones for texts
    // the firewall cannot take (code 11).
    FW_ERROR_CODE IsProgramAuthorized(const wchar_t* pszPath, bool& bAuthorized);
    FW_ERROR_CODE AuthorizeProgram(const wchar_t* pszPath, const wchar_t* pszName);
    FW_ERROR_CODE RemoveAuthorizedProgram(const wchar_t* pszPath);

    FW_ERROR_CODE IsFirewallOn(bool& bOn);
    FW_ERROR_CODE TurnFirewallOn();
    FW_ERROR_CODE TurnFirewallOff();

    FW_ERROR_CODE IsPortOpen(long lPort, long lProtocol, bool& bOpen);
    FW_ERROR_CODE OpenPort(long lPort, long lProtocol, const wchar_t* pszName);
    FW_ERROR_CODE ClosePort(long lPort, long lProtocol);

    FW_ERROR_CODE GetExceptionsNotAllowed(bool& bValue);
    FW_ERROR_CODE SetExceptionsNotAllowed(bool bValue);
    FW_ERROR_CODE GetNotificationsDisabled(bool& bValue);
    FW_ERROR_CODE SetNotificationsDisabled(bool bValue);
    FW_ERROR_CODE GetMulticastResponsesDisabled(bool& bValue);
    FW_ERROR_CODE SetMulticastResponsesDisabled(bool bValue);

private:
    void RequireProfile() const;
    FW_ERROR_CODE SetFirewallOn(bool bOn);

    platform::FirewallService& m_service;
    std::unique_ptr<platform::FirewallProfile> m_pProfile;
};

// Lists the running program, under the application's name, as an enabled
// authorised program of the firewall. Failures are ignored.
void AuthorizeOwnProgram(const wxString& strAppName,
                         platform::FirewallService& service = platform::SystemFirewall());
