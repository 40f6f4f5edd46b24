#include "web/web_clock.h"

#include <emscripten.h>

#include <cmath>

#include "anim/units.h"

// Resolves after `ms` milliseconds (sooner if the page comes back into view, to catch up at once).
EM_ASYNC_JS(void, zintara_sleep_ms, (double ms), { await zintaraPage.sleep(ms); });
EM_JS(double, zintara_title_shown_ms, (), { return zintaraPage.titleShownMs(); });

namespace zintara::web {

void WebClock::start_from_title() {
  held_counts_ = static_cast<std::int64_t>(std::floor(zintara_title_shown_ms() * static_cast<double>(anim::counts_per_ms)));
  held_ = true;
}

std::int64_t WebClock::now_counts() {
  if (held_) return held_counts_;
  return static_cast<std::int64_t>(std::floor(emscripten_get_now() * static_cast<double>(anim::counts_per_ms)));
}

void WebClock::wait_until(std::int64_t deadline_counts) {
  held_ = false;
  for (std::int64_t now = now_counts(); now < deadline_counts; now = now_counts()) {
    zintara_sleep_ms(std::ceil(static_cast<double>(deadline_counts - now) / static_cast<double>(anim::counts_per_ms)));
  }
}

}  // namespace zintara::web
