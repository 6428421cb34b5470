// label_model.cpp - the Label3D records, in the order they lie in the
// library's data.
#include "controls/label3d/label_model.h"

#include "controls/label3d/label_data.h"

namespace {

// Property flags as the records carry them.
constexpr uint32_t kFlagsShort = 0x14402;  // saved, get and set messages
constexpr uint32_t kFlagsBool = 0x14404;
constexpr uint32_t kFlagsColour = 0x14405;
constexpr uint32_t kFlagsEnum = 0x14406;
constexpr uint32_t kFlagsWaveFile = 0x12201;  // saved, host reads and writes
constexpr uint32_t kFlagsVersion = 0x4002;    // get message only

struct RecordSpec {
  const char* name;
  uint32_t flags;
  uint8_t offset;     // as stored in the record
  uint16_t property;  // its position in the PropertyList
};

// The records in data order.
constexpr RecordSpec kRecords[] = {
    {"WaveFile", kFlagsWaveFile, 0, kLabelWaveFile},
    {"WaveStyle", kFlagsEnum, 0, kLabelWaveStyle},
    {"AlignHor", kFlagsEnum, 0, kLabelAlignHor},
    {"AlignVert", kFlagsEnum, 0, kLabelAlignVert},
    {"Width", kFlagsShort, 0, kLabelWidth},
    {"Height", kFlagsShort, 2, kLabelHeight},
    {"Raised", kFlagsBool, 4, kLabelRaised},
    {"TextShadow", kFlagsBool, 6, kLabelTextShadow},
    {"TextShadowCol", kFlagsColour, 8, kLabelTextShadowCol},
    {"Border", kFlagsBool, 0, kLabelBorder},
    {"BorderWidth", kFlagsShort, 0, kLabelBorderWidth},
    {"WaveLoop", kFlagsBool, 0, kLabelWaveLoop},
    {"WaveEnabled", kFlagsBool, 0, kLabelWaveEnabled},
    {"Version", kFlagsVersion, 0, kLabelVersion},
};
// Taken from the table, so a new record also enlarges the names array and both loops below.
constexpr int kRecordCount = sizeof kRecords / sizeof kRecords[0];

// Standard property numbers of entries 0 to 11.
constexpr uint8_t kStandard[] = {
    kStdCaption,    kStdName,       kStdBackColor, kStdForeColor,
    kStdLeft,       kStdTop,        kStdFontName,  kStdFontBold,
    kStdFontItalic, kStdFontStrike, kStdFontUnder, kStdFontSize,
};

}  // namespace

bool BuildLabelModel(ModelImage& im, ControlProc procedure,
                     ControlModel& model) {
  const uint16_t class_name = im.AddText("Label3D");
  const uint16_t base = im.AddText("button");
  uint16_t names[kRecordCount];
  for (int i = 0; i < kRecordCount; ++i)
    names[i] = im.AddText(kRecords[i].name);
  const uint16_t wave_styles =
      im.AddEnumTexts({"0 - Synchronous", "1 - Asynchronous"});
  const uint16_t align_hor =
      im.AddEnumTexts({"0 - Left", "1 - Center", "2 - Right"});
  const uint16_t align_vert =
      im.AddEnumTexts({"0 - Top", "1 - Center", "2 - Bottom"});

  uint16_t refs[kLabelPropertyCount] = {};
  for (int i = 0; i < kRecordCount; ++i) {
    const RecordSpec& r = kRecords[i];
    PropertyInfo p{};
    p.name = names[i];
    p.flags = r.flags;
    p.data_offset = r.offset;
    if (r.property == kLabelWaveStyle || r.property == kLabelAlignHor ||
        r.property == kLabelAlignVert) {
      p.enum_texts = r.property == kLabelWaveStyle  ? wave_styles
                     : r.property == kLabelAlignHor ? align_hor
                                                    : align_vert;
      p.enum_largest = 2;
    }
    refs[r.property] = im.AddProperty(p);
  }
  EventInfo clicked{};
  clicked.name = im.AddText("Clicked");
  const uint16_t clicked_ref = im.AddEvent(clicked);

  const uint16_t plist = im.ReserveList(kLabelPropertyCount);
  for (uint16_t i = 0; i < kLabelPropertyCount; ++i) {
    im.SetListEntry(plist, i,
                    i < kLabelHeight ? StandardEntry(kStandard[i]) : refs[i]);
  }
  const uint16_t elist = im.AddList({clicked_ref});
  if (class_name == 0 || elist == 0 || plist == 0) return false;

  model = ControlModel{};
  model.version = kModelVersion;
  model.model_flags = kLabelModelFlags;
  model.procedure = procedure;
  model.class_style = 0;
  model.window_style = kLabelWindowStyle;
  model.data_size = sizeof(LabelData);
  model.picture = kLabelPicture;
  model.default_name = class_name;
  model.class_name = class_name;
  model.base_class = base;
  model.property_list = plist;
  model.event_list = elist;
  model.default_property = 0;
  model.default_event = 0;
  return true;
}
