// The entrance tablet's page as the check-in server serves it: the files built
// in tablet/ and embedded by the build as plain bytes (tablet_files.h is
// generated from tablet/dist), constants of the program.
#include "ingressi/rotte.h"
#include "tablet_files.h"

namespace vt::ingressi::tablet {

namespace files = vt::assets::tablet;

constinit const std::string_view kIndexHtml = files::index_html;
constinit const std::string_view kKioskJs = files::kiosk_js;
constinit const std::string_view kKioskCss = files::kiosk_css;
constinit const std::string_view kServiceWorker = files::sw_js;
constinit const std::string_view kJsQr = files::jsqr_js;
constinit const std::string_view kManifest = files::manifest_webmanifest;
constinit const std::string_view kIcon192 = files::icon_192_png;
constinit const std::string_view kIcon512 = files::icon_512_png;

}  // namespace vt::ingressi::tablet
