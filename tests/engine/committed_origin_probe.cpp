// Trust follows the document that committed. While a foreign document is shown, a navigation
// to the service starts and the service's server holds it back; the foreign document sends a
// command over the message port meanwhile: the view's address already shows the service, but
// the command must be judged as the foreign document's. The camera and microphone decision is
// asked the same way: the engine itself refuses a page's device request while a navigation is
// pending, so no page can reach that decision then, and it is queried directly. Runs under a
// virtual display; prints one line per check and "N passed, N failed".
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "probe.hpp"
#include "protocol/command.hpp"
#include "records/catalogue.hpp"
#include "records/context.hpp"
#include "support/glib_handle.hpp"

namespace {

using namespace engine_probe;
using support::GObjectPtr;

// The foreign document: its content-security rule keeps commands off the ipc scheme, so they
// take the message port, whose origin the native side must find itself.
constexpr const char* kForeignPage = R"(<!doctype html><html><head>
<meta http-equiv="Content-Security-Policy" content="connect-src 'none'">
</head><body><script>
  window.answers = [];
  window.ask = () => window.__HOST_INTERNALS__.invoke("plugin:probe|who").then(
      (value) => window.answers.push({ ok: value }),
      (error) => window.answers.push({ error: String(error) }));
</script></body></html>)";
constexpr const char* kForeignAddress = "http://foreign.test/page";

// A server on the loopback interface that accepts connections and never answers, so that a
// navigation to it stays pending.
struct HeldServer {
  GObjectPtr<GSocketService> service;
  std::vector<GObjectPtr<GSocketConnection>> held;
  guint16 port = 0;

  bool start() {
    service.reset(g_socket_service_new());
    GObjectPtr<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    GObjectPtr<GSocketAddress> any_port(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* bound = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), any_port.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound,
                                       nullptr)) {
      return false;
    }
    port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_signal_connect(service.get(), "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                    gpointer data) -> gboolean {
                       static_cast<HeldServer*>(data)->held.emplace_back(
                           static_cast<GSocketConnection*>(g_object_ref(connection)));
                       return TRUE;
                     }),
                     this);
    g_socket_service_start(service.get());
    return true;
  }
};

// Grants `plugin:probe|who` to the service's own pages only, and answers it.
context::Context context_for(const std::string& service_address) {
  context::Context context = context::build_context();
  context.settings.build.development_url = *support::Url::parse(service_address);
  context.settings.build.production_url = *support::Url::parse(service_address);
  catalogue::CapabilitySet granted;
  granted.allowed_commands["plugin:probe|who"] = {catalogue::ResolvedCommand{
      catalogue::ExecutionContext{catalogue::ExecutionContext::Kind::kLocal, {}}, {"*"}, {}}};
  context.access_authority =
      std::make_unique<catalogue::AccessAuthority>(catalogue::PermissionCatalogue{}, granted);
  return context;
}

protocol::CommandGroup probe_group() {
  return protocol::CommandGroup{
      .name = "probe",
      .handle =
          [](protocol::Invocation& invocation) {
            invocation.responder.respond(protocol::Answer::ok("admitted as the service"));
            return true;
          },
  };
}

}  // namespace

int main() {
  use_private_folders();
  HeldServer server;
  if (!server.start()) {
    std::puts("FAIL - a loopback server to hold the navigation");
    return 1;
  }
  const std::string service = "http://127.0.0.1:" + std::to_string(server.port) + "/desktop";
  Engine engine;
  if (!engine.start(host::Builder().register_group(probe_group()), context_for(service))) {
    return 1;
  }
  Probe probe;
  if (!open_page(probe, engine, {"main", "main"}, kForeignPage, kForeignAddress)) {
    return 1;
  }

  using host::web_policy::Permission;
  using host::web_policy::PermissionDecision;
  // Asked as the engine asks when a page wants the camera, with the page location set.
  const auto camera_for = [&](const char* page_location) {
    engine.window->location = *support::Url::parse(page_location);
    return engine.window->permission_requested(Permission::kMediaCapture);
  };
  probe.check(camera_for(kForeignAddress) == PermissionDecision::kAllow,
              "the camera is granted to the committed document when it is the page location's");
  probe.check(camera_for(service.c_str()) == PermissionDecision::kDeny,
              "and refused to it when it is not");

  // A load the view was asked for shows as its address at once, while the foreign document
  // goes on running until the new one commits.
  engine.window->native->load(*support::Url::parse(service));
  probe.check(spin_until([&] { return server.held.size() > 0; }, std::chrono::seconds(20)),
              "the navigation to the service reached its server and is held there");
  probe.check(webkit_web_view_get_uri(probe.view) == service,
              "the view's address already shows the service", webkit_web_view_get_uri(probe.view));

  probe.check(camera_for(service.c_str()) == PermissionDecision::kDeny,
              "the foreign document is refused the camera while the service's load is pending");

  evaluate(probe.view, "window.ask()");
  const std::optional<json> answers = wait_for_entries(probe.view, "window.answers");
  probe.check(answers == json::array({{{"error", "Command plugin:probe|who not allowed by ACL"}}}),
              "a command from the foreign document is judged by its own origin and refused",
              answers ? answers->dump() : "no answer");

  engine.window->native.reset();
  std::printf("%d passed, %d failed\n", probe.passed, probe.failed);
  return probe.failed == 0 ? 0 : 1;
}
