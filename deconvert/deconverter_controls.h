// The control numbers of the deconverter's dialog 100, by which the dialog
// names its widgets (and its tests find them). Only the dialog's own files
// know them; the run and its commands see the fields by what they hold.
#pragma once

enum DeconvControl : int {
  kDeltafileButton = 101,
  kDeltafileField = 102,
  kPictureButton = 103,
  kPictureField = 104,
  kFormatField = 105,
  kFromField = 106,
  kToField = 107,
  kDeconvButton = 108,
  kStatusLine = 109,
  kCloseButton = 110,
  kCancelButton = 111,
};
