// eval [--degrees] FILE CURVE TIME...: a curve's value at given times, as the
// curve graph draws it.

#include <cstddef>
#include <string>
#include <vector>

#include "CurveJobs.h"
#include "HermiteCurve.h"
#include "MadDocument.h"
#include "MadTool.h"
#include "NameCheck.h"
#include "NumberText.h"
#include "RotationCurves.h"
#include "ToolSupport.h"

namespace orbel::tool {

// Prints the value of one curve at each given time, one number per line in the order the times
// were given. Operands are sorted into options and positionals, and every time is parsed before
// the file is loaded, so a malformed command is a usage error that reads no file. The curve
// operand must then come down to a single curve with keyframes whose times are in order. Those
// checks all precede the first value, so a refused curve prints none.
int RunEvalCommand(std::span<const std::string> operands, const CommandIo& io) {
  bool degrees = false;
  bool optionsEnd = false;
  std::vector<std::string> positional;
  for (const std::string& operand : operands) {
    // A negative time is a number, not an option.
    const bool option = !optionsEnd && operand.size() >= 2 && operand[0] == '-' && !IsNumberText(operand);
    // A lone `-` lands here too, as does everything after the first `--`, even a second `--`.
    if (!option) {
      positional.push_back(operand);
    } else if (operand == "--") {
      optionsEnd = true;
    } else if (operand == "--degrees") {
      degrees = true;
    } else {
      return io.usage("eval does not know the option '" + TerminalName(operand) +
                      "' (put -- before a CURVE that starts with -)");
    }
  }
  if (positional.size() < 3) return io.usage("eval takes FILE, CURVE and at least one TIME");
  std::vector<double> times;
  for (std::size_t i = 2; i < positional.size(); ++i) {
    const std::optional<double> time = ReadNumberArgument(positional[i]);
    if (!time) return io.usage("eval: TIME '" + TerminalName(positional[i]) + "' is not a finite number");
    times.push_back(*time);
  }

  MadDocument doc;
  std::uint64_t notices = 0;
  if (!LoadDocument(positional[0], doc, io.err, notices)) return kExitFileFailed;
  NameCheck names(doc, positional[0]);
  names.Check(NameKind::kCurve, positional[1], "");
  if (const int usage = names.Report(io.err)) return usage;
  const std::string shownName = TerminalName(positional[1]);
  const std::vector<std::int32_t> picked = CurvesPicked(doc, positional[1]);
  const auto fail = [&](const std::string& message) {
    io.err << "madtool: " << TerminalName(positional[0]) << ": " << message << '\n';
    return kExitFileFailed;
  };
  // With curves 2 and 5 picked, the message lists `#2, #5` and suggests `#2`.
  if (picked.size() > 1) {
    std::string positions;
    for (std::int32_t position : picked) positions += (positions.empty() ? "#" : ", #") + DecimalText(position);
    return fail(DecimalText(static_cast<std::int64_t>(picked.size())) + " curves are named '" + shownName + "' (" +
                positions + "); name one by its position, as #" + DecimalText(picked[0]));
  }
  // Positions count from 0 but the list's call operator counts from 1: `#3` is read with 4.
  const MadCurve& curve = doc.Curves(picked[0] + 1);
  const std::int32_t count = KeyframesOf(curve);
  if (count == 0) return fail("curve '" + TerminalName(curve.Name) + "' has no keyframes");
  if (const std::string at = TimesGoBackAt(curve); !at.empty())
    return fail("curve '" + TerminalName(curve.Name) + "': the time of " + at +
                " is not finite or lies before the one ahead of it, so the curve has no single value at a time");
  // On a curve whose name is not a rotation's, `--degrees` is accepted and changes nothing.
  const bool rotation = degrees && IsRotationCurveName(curve.Name);
  for (double time : times) {
    io.out << RoundTripText(CurveValueAt(curve.Keyframes.Data(), count, time, rotation)) << '\n';
    // Once a write fails the remaining times are skipped; the return below picks the exit code.
    if (!io.out) break;
  }
  return OutputFailed(io) ? kExitFileFailed : kExitOk;
}

}  // namespace orbel::tool
