/*
 * One settings object, built on the first call of Session(), serves every caller.
 */
#include "SessionSettings.h"

namespace orbel::ui {

SessionSettings& Session() {
  static SessionSettings settings;
  return settings;
}

bool SnapsToFrames(int framesPerSecond) { return framesPerSecond > 0 && Session().snapToFrames.value_or(true); }

}  // namespace orbel::ui
