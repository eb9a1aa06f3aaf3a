// The layers painted as their settings say: each channel's id gives its role, masks limit the
// layer where they are enabled, hidden layers and the layers of hidden groups are passed over,
// dividers are never painted, the blend mode mixes each pixel with the surface, and a clipped layer
// is painted only where the base of its clipping group covers.
//
// A pixel's alpha is the product of its alpha sample (255 without a transparency channel), the
// layer's opacity, its fill opacity, each enabled mask and the clipping base's coverage, each a
// fraction of 255, rounded once to the nearest integer. The mode's colour is then laid over the
// surface pixel with that alpha by the blend arithmetic; a layer without a transparency channel
// writes the pixels whose alpha comes out as 255 directly, as Plain Layers does at opacity 255.
//
// A layer that uses none of these (normal, no mask, unclipped and no clipping base, fill opacity
// 255) is painted by the same rules and loops as Plain Layers, its planes taken by role and its
// alpha samples times its opacity; a layer whose colour channels are not each there once is
// painted as Plain Layers paints it.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "canvas/Blend.h"
#include "canvas/BlendModes.h"
#include "psd/Bands.h"
#include "psd/LayerPlanes.h"
#include "psd/Limits.h"
#include "psd/Module1.h"
#include "psd/PaintPicture.h"
#include "psd/PaintRuns.h"
#include "psd/Planes.h"

namespace psd {

namespace {

using canvas::BlendMode;
using canvas::Components;

constexpr uint8_t kHiddenFlag = 0x02;

// The channels of a layer by their ids, as indexes into its channel table.
struct Roles {
  int colours = 0;  // the colour channels the colour mode needs: 1 or 3
  int colour[3] = {-1, -1, -1};
  int alpha = -1;
  int mask = -1;          // -2, when its mask data is enabled and its rectangle holds pixels
  int realMask = -1;      // -3, the same
  bool complete = false;  // every colour there once
};

bool MaskUsable(const MaskData& mask) {
  const int64_t width = int64_t{mask.right} - mask.left;
  const int64_t height = int64_t{mask.bottom} - mask.top;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  return mask.Enabled() && width > 0 && height > 0 && width <= kMax && height <= kMax;
}

Roles FindRoles(int16_t colorMode, const LayerRecord& layer) {
  Roles roles;
  roles.colours = colorMode == kRgb ? 3 : 1;
  bool twice = false;
  for (size_t k = 0; k < layer.ChannelTable.size(); ++k) {
    const int32_t id = layer.ChannelTable[k].Id;
    const int index = static_cast<int>(k);
    if (id >= 0 && id < roles.colours) {
      twice = twice || roles.colour[id] != -1;
      roles.colour[id] = index;
    } else if (id == -1 && roles.alpha == -1) {
      roles.alpha = index;
    } else if (id == -2 && roles.mask == -1 && MaskUsable(layer.Settings.layerMask)) {
      roles.mask = index;
    } else if (id == -3 && roles.realMask == -1 && MaskUsable(layer.Settings.realUserMask)) {
      roles.realMask = index;
    }
  }
  roles.complete = !twice && std::all_of(roles.colour, roles.colour + roles.colours,
                                         [](int c) { return c >= 0; });
  return roles;
}

// What each record is to the painting, worked out from the records alone before any is painted.
struct Plan {
  bool painted = false;
  Roles roles;
  int64_t clipBase = -1;       // the base whose coverage limits this layer
  bool keepsCoverage = false;  // a later layer is clipped to this one
};

std::vector<Plan> MakePlans(const DecodeState& state) {
  const std::vector<LayerRecord>& layers = state.Layers;
  const size_t n = layers.size();
  std::vector<Plan> plans(n);
  // A group's records lie between its bounding divider (below) and its own record (above); a
  // hidden group hides them all, at any depth: counted as a difference over the range.
  std::vector<int32_t> hiddenStarts(n + 1, 0);
  std::vector<size_t> dividers;
  for (size_t i = 0; i < n; ++i) {
    const SectionType section = layers[i].Settings.section;
    if (section == SectionType::BoundingDivider) {
      dividers.push_back(i);
    } else if (section != SectionType::None && !dividers.empty()) {
      const size_t divider = dividers.back();
      dividers.pop_back();
      if ((layers[i].Flags & kHiddenFlag) != 0) {
        ++hiddenStarts[divider];
        --hiddenStarts[i + 1];
      }
    }
  }
  int32_t hiddenGroups = 0;
  for (size_t i = 0; i < n; ++i) {
    hiddenGroups += hiddenStarts[i];
    const LayerRecord& layer = layers[i];
    plans[i].painted = hiddenGroups == 0 && (layer.Flags & kHiddenFlag) == 0 &&
                       layer.Settings.section == SectionType::None;
    plans[i].roles = FindRoles(state.ColorMode, layer);
  }
  // A clipped layer's base is the nearest layer below it with clipping 0. A hidden base, or one
  // without pixels, covers nothing; a base that is a group's record or is painted by position
  // leaves the layers above it unclipped.
  int64_t base = -1;
  for (size_t i = 0; i < n; ++i) {
    if (layers[i].Clipping != 1) {
      base = static_cast<int64_t>(i);
      continue;
    }
    if (base < 0 || !plans[i].painted || !plans[i].roles.complete) continue;
    const LayerRecord& baseLayer = layers[static_cast<size_t>(base)];
    Plan& basePlan = plans[static_cast<size_t>(base)];
    if (baseLayer.Settings.section != SectionType::None || !basePlan.roles.complete) continue;
    if (!basePlan.painted || !HasPixels(state, baseLayer)) {
      plans[i].painted = false;
      continue;
    }
    plans[i].clipBase = base;
    basePlan.keepsCoverage = true;
  }
  return plans;
}

// A plane of its own rectangle placed on the document: a mask, or a clipping base's coverage read
// whole.
struct PlacedPlane {
  explicit PlacedPlane(PlaneMemory memory) : plane(memory) {}
  PlaneSet plane;
  int64_t originX = 0;
  int64_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t outside = 0;  // the value outside the rectangle

  uint8_t At(int64_t x, int64_t y) const {
    const int64_t column = x - originX;
    const int64_t row = y - originY;
    if (column < 0 || row < 0 || column >= width || row >= height) return outside;
    return plane.Plane(0)[row * width + column];
  }
};

// n / d rounded to the nearest integer, for n >= 0 and an odd d (no quotient is then a half).
constexpr int64_t RoundedQuotient(int64_t n, int64_t d) {
  return (n + d / 2) / d;
}

// The coverage of a clipping base, its transparency times its enabled masks, for the layers
// clipped to it; 0 outside the base. Read whole planes, it is one plane of the base's size,
// written while the base is painted. Painted in bands, it is one band of the base's rows at a
// time, made again from the base's transparency plane (read from the file once more, band by band)
// and its masks (which are held whole).
class Coverage {
  DecodeState& state_;

 public:
  Coverage(DecodeState& state, int64_t base, int64_t originX, int64_t originY, int32_t width,
           int32_t height)
      : state_(state),
        plane(state.Planes),
        base(base),
        originX_(originX),
        originY_(originY),
        width_(width),
        height_(height),
        alphaBand_(state.Planes) {}

  // Whole: one plane of the base's size, for Keep.
  bool AllocateWhole() { return AllocatePicture(state_, plane, 1, width_, height_); }
  uint8_t* Keep() const { return plane.Plane(0); }
  // In bands: the base's transparency plane (none: 255) and masks, and its band rows.
  bool AllocateBands(const PlaneSource* alpha, int32_t bandRows,
                     std::unique_ptr<PlacedPlane> masks[2], int maskCount) {
    bandRows_ = bandRows;
    if (!AllocatePicture(state_, plane, 1, width_, bandRows) ||
        (alpha != nullptr && !AllocatePicture(state_, alphaBand_, 1, width_, bandRows))) {
      return false;
    }
    if (alpha != nullptr) {
      alpha_ = std::make_unique<BandRereader>(state_, *alpha, width_, height_, bandRows);
      if (!alpha_->Ready()) return state_.Stop(Stop::OutOfMemory);
    }
    for (int m = 0; m < maskCount; ++m)
      masks_[maskCount_++] = std::move(masks[m]);
    return true;
  }

  uint8_t At(int64_t x, int64_t y) {
    const int64_t column = x - originX_;
    const int64_t row = y - originY_;
    if (column < 0 || row < 0 || column >= width_ || row >= height_) return 0;
    if (bandRows_ == 0) return plane.Plane(0)[row * width_ + column];
    const int64_t b = row / bandRows_;
    if (b != band_) Load(b);
    return plane.Plane(0)[(row - b * bandRows_) * width_ + column];
  }

  PlaneSet plane;
  const int64_t base;

 private:
  // The coverage of band b; zero where the file could not be read (the decode then stops).
  void Load(int64_t b) {
    band_ = b;
    const auto rows = static_cast<int32_t>(std::min<int64_t>(bandRows_, height_ - b * bandRows_));
    const uint8_t* alpha = nullptr;
    if (alpha_ != nullptr) {
      if (!alpha_->Fill(b, rows, alphaBand_.Plane(0))) {
        std::fill_n(plane.Plane(0), int64_t{rows} * width_, uint8_t{0});
        return;
      }
      alpha = alphaBand_.Plane(0);
    }
    int64_t scale = 1;
    for (int m = 0; m < maskCount_; ++m)
      scale *= 255;
    for (int32_t r = 0; r < rows; ++r) {
      const int64_t y = originY_ + b * bandRows_ + r;
      for (int32_t c = 0; c < width_; ++c) {
        const int64_t i = int64_t{r} * width_ + c;
        int64_t cover = alpha != nullptr ? alpha[i] : 255;
        for (int m = 0; m < maskCount_; ++m)
          cover *= masks_[m]->At(originX_ + c, y);
        plane.Plane(0)[i] = static_cast<uint8_t>(RoundedQuotient(cover, scale));
      }
    }
  }

  int64_t originX_;
  int64_t originY_;
  int32_t width_;
  int32_t height_;
  int32_t bandRows_ = 0;  // 0: whole
  int64_t band_ = -1;
  PlaneSet alphaBand_;
  std::unique_ptr<BandRereader> alpha_;
  std::unique_ptr<PlacedPlane> masks_[2];
  int maskCount_ = 0;
};

// Everything a layer's pixels are made from besides its colour and alpha planes.
struct Settings {
  BlendMode mode = BlendMode::Normal;
  int64_t opacities = 255 * 255;  // opacity times fill opacity
  const PlacedPlane* masks[2] = {nullptr, nullptr};
  int maskCount = 0;
  Coverage* clip = nullptr;
  uint8_t* keep = nullptr;  // this layer's coverage, whole, for the layers clipped to it
  int16_t colorMode = kRgb;
  canvas::ColourTable colours{};
};

// The planes of one picture (whole, or a band): colour slots and the alpha slot, or kNoPlane.
struct Slots {
  int colour[3] = {0, 0, 0};
  int alpha = kNoPlane;
};

bool PaintRowsWithSettings(DecodeState& state, const Picture& picture, const Slots& slots,
                           const Settings& settings) {
  const uint8_t* c0 = picture.Plane(slots.colour[0]);
  const uint8_t* c1 = picture.Plane(slots.colour[1]);
  const uint8_t* c2 = picture.Plane(slots.colour[2]);
  const uint8_t* alphas = slots.alpha != kNoPlane ? picture.Plane(slots.alpha) : nullptr;
  // The kept coverage is the whole picture's; a band's samples start at its first row.
  const int64_t keepOffset = int64_t{picture.firstRow} * picture.width;
  const bool painted = PaintRows<Access::ReadWrite>(
      state, picture, [&](int64_t i, const canvas::PixelRun& run, int32_t x, int32_t y) {
        const int64_t sample = alphas != nullptr ? alphas[i] : 255;
        int64_t cover = sample;
        int64_t coverScale = 1;
        for (int m = 0; m < settings.maskCount; ++m) {
          cover *= settings.masks[m]->At(x, y);
          coverScale *= 255;
        }
        if (settings.keep != nullptr) {
          settings.keep[keepOffset + i] = static_cast<uint8_t>(RoundedQuotient(cover, coverScale));
        }
        int64_t weight = cover * settings.opacities;
        int64_t scale = coverScale * 255 * 255;
        if (settings.clip != nullptr) {
          weight *= settings.clip->At(x, y);
          scale *= 255;
        }
        const auto alpha = static_cast<int16_t>(RoundedQuotient(weight, scale));
        Components colour;
        if (settings.colorMode == kRgb) {
          colour = {c0[i], c1[i], c2[i]};
        } else if (settings.colorMode == kIndexed) {
          colour = canvas::Split(settings.colours[c0[i]]);
        } else {
          colour = {c0[i], c0[i], c0[i]};
        }
        if (alphas == nullptr && alpha == 255) {
          const Components mixed =
              settings.mode == BlendMode::Normal
                  ? colour
                  : canvas::MixColours(settings.mode, canvas::Split(run.Get(x)), colour);
          run.Set(x, canvas::Rgb(mixed.red, mixed.green, mixed.blue));
        } else {
          canvas::BlendPixelInMode(run, x, y, settings.mode, colour.red, colour.green, colour.blue,
                                   alpha);
        }
      });
  return painted && state.Status.Ok();
}

canvas::ColourTable IndexColours(const Palette& palette) {
  canvas::ColourTable colours{};
  for (uint32_t i = 0; i < 256; ++i) {
    colours[i] = palette.size() == colours.size() ? palette[i] : canvas::Rgb(i, i, i);
  }
  return colours;
}

// The rule that paints a layer without settings from its planes by role, the same rule and
// loops as Plain Layers uses for the layer stored in the usual order.
PixelRule RuleOf(int16_t colorMode, int planeCount, const Slots& slots) {
  const bool alpha = slots.alpha != kNoPlane;
  PixelWrite write = alpha ? PixelWrite::RgbBlend : PixelWrite::Rgb;
  if (colorMode == kGrayscale) write = alpha ? PixelWrite::GrayBlend : PixelWrite::Gray;
  if (colorMode == kIndexed) write = alpha ? PixelWrite::IndexBlend : PixelWrite::Index;
  return PixelRule{
      write, planeCount, {slots.colour[0], slots.colour[1], slots.colour[2]}, slots.alpha};
}

bool ReadMask(DecodeState& state, const ChannelInfo& channel, const MaskData& data,
              PlacedPlane& mask) {
  mask.width = static_cast<int32_t>(int64_t{data.right} - data.left);
  mask.height = static_cast<int32_t>(int64_t{data.bottom} - data.top);
  // Placed as the layer is: the edges taken modulo 65536.
  mask.originX = static_cast<int16_t>(data.left);
  mask.originY = static_cast<int16_t>(data.top);
  mask.outside = data.defaultColour;
  const int64_t least =
      2 + std::min(RawBytes(mask.width, mask.height), MinPackBitsBytes(mask.width, mask.height));
  if (least > state.Doc.Remaining()) return state.Stop(Stop::EndsEarly);
  if (!AllocatePicture(state, mask.plane, 1, mask.width, mask.height)) return false;
  return ReadPlane(state, channel, Size{mask.width, mask.height}, mask.plane.Plane(0));
}

bool PaintByRoles(DecodeState& state, size_t index, const Plan& plan,
                  std::unique_ptr<Coverage>& coverage) {
  const LayerRecord& layer = state.Layers[index];
  Document& doc = state.Doc;
  const bool documentSized = state.ColorMode == kIndexed;
  const int64_t width64 = documentSized ? state.Width : int64_t{layer.Right} - layer.Left;
  const int64_t height64 = documentSized ? state.Height : int64_t{layer.Bottom} - layer.Top;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (!HasPixels(state, layer) || width64 > kMax || height64 > kMax) {
    return PaintPlainLayer(state, layer);  // passes it over, or paints what nothing can place
  }
  const auto width = static_cast<int32_t>(width64);
  const auto height = static_cast<int32_t>(height64);
  const Roles& roles = plan.roles;

  // The colour and alpha planes, in file order.
  std::vector<int> slotOf(layer.ChannelTable.size(), -1);
  int planeCount = 0;
  Slots slots;
  for (size_t k = 0; k < layer.ChannelTable.size(); ++k) {
    const int channel = static_cast<int>(k);
    for (int c = 0; c < roles.colours; ++c) {
      if (roles.colour[c] == channel) slots.colour[c] = slotOf[k] = planeCount++;
    }
    if (roles.alpha == channel) slots.alpha = slotOf[k] = planeCount++;
  }
  for (int c = roles.colours; c < 3; ++c)
    slots.colour[c] = slots.colour[0];

  Settings settings;
  settings.mode = BlendModeOfKey(layer.BlendKey);
  settings.opacities = int64_t{layer.Opacity} * layer.Settings.fillOpacity;
  settings.colorMode = state.ColorMode;
  if (state.ColorMode == kIndexed) settings.colours = IndexColours(state.Palette);
  const bool hasMasks = roles.mask >= 0 || roles.realMask >= 0;
  // Painted by the rule and loops Plain Layers uses, the alpha plane's samples times the opacity.
  const bool plain = settings.mode == BlendMode::Normal && !hasMasks && plan.clipBase < 0 &&
                     !plan.keepsCoverage && layer.Settings.fillOpacity == 255 &&
                     (layer.Opacity == 255 || roles.alpha >= 0 || state.ColorMode != kIndexed);

  const int64_t leastPerPlane =
      2 + std::min(RawBytes(width, height), MinPackBitsBytes(width, height));
  if (leastPerPlane * planeCount > doc.Remaining()) return state.Stop(Stop::EndsEarly);
  const int32_t originX = documentSized ? 0 : static_cast<int16_t>(layer.Left);
  const int32_t originY = documentSized ? 0 : static_cast<int16_t>(layer.Top);
  const bool inBands = PaintsInBands(state);
  PlaneSet planes(state.Planes);
  Band band(state.Planes);
  std::vector<PlaneSource> sources(static_cast<size_t>(planeCount));
  if (inBands) {
    if (!AllocateBand(state, band, planeCount, width, BandRows(width, planeCount, height))) {
      return false;
    }
  } else if (!AllocatePicture(state, planes, planeCount, width, height)) {
    return false;
  }

  std::unique_ptr<PlacedPlane> masks[2];
  const Size size{width, height};
  for (size_t k = 0; k < layer.ChannelTable.size(); ++k) {
    const ChannelInfo& channel = layer.ChannelTable[k];
    const int channelIndex = static_cast<int>(k);
    bool read = true;
    if (slotOf[k] >= 0) {
      read = inBands
                 ? FindPlane(state, channel, size, band, sources[static_cast<size_t>(slotOf[k])])
                 : ReadPlane(state, channel, size, planes.Plane(slotOf[k]));
    } else if (channelIndex == roles.mask || channelIndex == roles.realMask) {
      const MaskData& data =
          channelIndex == roles.mask ? layer.Settings.layerMask : layer.Settings.realUserMask;
      auto& mask = masks[settings.maskCount];
      mask = std::make_unique<PlacedPlane>(state.Planes);
      read = ReadMask(state, channel, data, *mask);
      settings.masks[settings.maskCount++] = mask.get();
    } else {
      doc.Skip(channel.Length);
      read = state.Status.Ok();
    }
    if (!read) return false;
  }

  if (plan.clipBase >= 0) {
    // A base whose coverage was not kept covers nothing.
    if (coverage == nullptr || coverage->base != plan.clipBase) return true;
    settings.clip = coverage.get();
  }
  if (plan.keepsCoverage) {
    coverage = std::make_unique<Coverage>(state, static_cast<int64_t>(index), originX, originY,
                                          width, height);
    if (!inBands) {
      if (!coverage->AllocateWhole()) return false;
      settings.keep = coverage->Keep();
    }
  }

  Picture picture{inBands ? &band.planes : &planes, width, height, originX, originY, layer.Opacity};
  picture.alphaTimesOpacity = layer.Opacity != 255;  // at 255 both are the sample
  if (plain) {
    const PixelRule rule = RuleOf(state.ColorMode, planeCount, slots);
    return inBands ? PaintBands(state, rule, picture, sources, band)
                   : PaintPicture(state, rule, picture);
  }
  if (!inBands) return PaintRowsWithSettings(state, picture, slots, settings);
  if (!PaintBandsWith(state, planeCount, picture, sources, band, [&](const Picture& rows) {
        return PaintRowsWithSettings(state, rows, slots, settings);
      })) {
    return false;
  }
  if (!plan.keepsCoverage) return true;
  const PlaneSource* alpha =
      slots.alpha != kNoPlane ? &sources[static_cast<size_t>(slots.alpha)] : nullptr;
  return coverage->AllocateBands(alpha, band.rows, masks, settings.maskCount);
}

}  // namespace

bool PaintLayersWithSettings(DecodeState& state) {
  const std::vector<Plan> plans = MakePlans(state);
  // The coverage of the clipping group being painted: one plane of its base at most.
  std::unique_ptr<Coverage> coverage;
  for (size_t i = 0; i < state.Layers.size(); ++i) {
    const Plan& plan = plans[i];
    const LayerRecord& layer = state.Layers[i];
    // A clipping group ends at the next record with clipping 0.
    if (coverage != nullptr && layer.Clipping != 1) coverage.reset();
    const bool going = !plan.painted          ? PassOver(state, layer)
                       : !plan.roles.complete ? PaintPlainLayer(state, layer)
                                              : PaintByRoles(state, i, plan, coverage);
    if (!going) return false;
  }
  return true;
}

}  // namespace psd
