// The entrance tablet's page as the check-in server serves it: the files built
// in tablet/ and embedded by the build as plain bytes (tablet_files.h is
// generated from tablet/dist), constants of the program, each with its
// brotli-compressed bytes (empty when they would not be smaller).
#include "checkin_server/routes.h"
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

constinit const std::string_view kIndexHtmlBr = files::index_html_br;
constinit const std::string_view kKioskJsBr = files::kiosk_js_br;
constinit const std::string_view kKioskCssBr = files::kiosk_css_br;
constinit const std::string_view kServiceWorkerBr = files::sw_js_br;
constinit const std::string_view kJsQrBr = files::jsqr_js_br;
constinit const std::string_view kManifestBr = files::manifest_webmanifest_br;
constinit const std::string_view kIcon192Br = files::icon_192_png_br;
constinit const std::string_view kIcon512Br = files::icon_512_png_br;

}  // namespace vt::ingressi::tablet
