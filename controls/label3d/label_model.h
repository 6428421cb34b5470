// label_model.h - the Label3D control as the library describes it to the
// host: the ControlModel, the 26-entry PropertyList, the EventList with
// Clicked, the 14 PropertyInfo records and the enumeration texts.
//
// The library's data is one ModelImage, laid out in the order: names and
// class texts, enumeration texts, the 14 records (WaveFile, WaveStyle,
// AlignHor, AlignVert, Width, Height, Raised, TextShadow, TextShadowCol,
// Border, BorderWidth, WaveLoop, WaveEnabled, Version), the event name and
// the EventInfo, then the two lists. Built once; plain data, no platform.
#ifndef CONTROLS_LABEL3D_LABEL_MODEL_H
#define CONTROLS_LABEL3D_LABEL_MODEL_H

#include <cstdint>

#include "controls/interface/control_model.h"
#include "controls/interface/model_image.h"

inline constexpr uint16_t kLabelPicture = 8000;
inline constexpr uint32_t kLabelModelFlags = 0xC;
// A child window that clips its children, owner-drawn push button style.
inline constexpr uint32_t kLabelWindowStyle = 0x4200000B;
inline constexpr uint16_t kLabelClicked = 0;  // event index of Clicked

// Appends the label's records to an empty image and fills the model, whose
// procedure is the one given. False when the image could not hold them.
[[nodiscard]] bool BuildLabelModel(ModelImage& image, ControlProc procedure,
                                   ControlModel& model);

#endif  // CONTROLS_LABEL3D_LABEL_MODEL_H
