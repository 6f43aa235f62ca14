// The deconverter dialog's commands apart from its widgets: the five fields'
// texts made into the run's parameters, Cancel and Close with their
// question, and the boxes of the run's messages. The dialog and the tests
// share them; none of them touches a widget.
#pragma once

#include <functional>
#include <string>

#include "deconvert/deconversion.h"
#include "exec/host.h"

// The five fields that hold the run's parameters.
enum class DeconvField { Picture, Deltafile, Format, From, To };

inline constexpr const char* kTextCancelQuestion = "Are you sure you want to cancel the deconversion?";
// Texts of the status line.
inline constexpr const char* kStatusEnd = "End of deconversion";
inline constexpr const char* kStatusCancelled = "Cancelled";

// Reads the text of one of the fields, cut to maxLength characters.
using DeconvFieldReader = std::function<std::string(DeconvField field, int maxLength)>;

// The run's parameters from the fields: Picture, Deltafile and Format up to
// 259 characters; From and To from their first 9 characters, converted by
// DecimalFieldValue. The key frame must have 8 bits.
DeconvParameters ReadRunFields(const DeconvFieldReader& readField);

// The box that shows a message of the run: captioned with the program's
// title, the error icon or none.
MessageRequest DeconverterMessageBox(const DeconvMessage& message);

// The deconverter's window as Cancel and Close see it.
class DeconverterWindow {
 public:
  virtual ~DeconverterWindow() = default;
  // Shows a question box owned by the window and gives the button pressed
  // (a MessageAnswer).
  virtual int Ask(const MessageRequest& question) = 0;
  // Replaces the text of the status line.
  virtual void ShowStatus(const std::string& text) = 0;
};

// The Cancel button: while the run goes on, asks whether to cancel; Yes
// stops it and says so in the status line.
void CancelDeconversion(DeconverterWindow& window, DeconverterState& state);
// The Close button and the dialog's close command: while the run goes on,
// asks first. 1 when the dialog is to end with the result 0 (once the run
// under way, if any, has ended), 0 when the answer was No.
int CloseDeconverter(DeconverterWindow& window, DeconverterState& state);
