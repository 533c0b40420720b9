/*
 * Answers repeated text measuring and outline queries from memory and passes the rest to the
 * wrapped typeface. The three cached operations share one pattern: take the lock, look the key up,
 * and on a miss ask the inner typeface and store what it gave. The lock is held throughout,
 * because a found entry is a pointer into the cache and must not be evicted by another thread
 * while it is copied out.
 */
#include "runtime/CachingTypeface.h"

namespace morvanta {
namespace {

std::string keyOf(const juce::String& text) { return text.toStdString(); }

}  // namespace

// The inner typeface must not be null: its name and style are read for the base class, which is
// initialised before the pointer is moved into the member.
CachingTypeface::CachingTypeface(juce::Typeface::Ptr inner)
    : juce::Typeface(inner->getName(), inner->getStyle()), inner_(std::move(inner)) {}

bool CachingTypeface::isSuitableForFont(const juce::Font& font) const {
  // A juce::CriticalSection can be entered through a const object, so the const queries can lock
  // too.
  const juce::ScopedLock lock(lock_);
  return inner_->isSuitableForFont(font);
}

float CachingTypeface::getAscent() const {
  const juce::ScopedLock lock(lock_);
  return inner_->getAscent();
}

float CachingTypeface::getDescent() const {
  const juce::ScopedLock lock(lock_);
  return inner_->getDescent();
}

float CachingTypeface::getHeightToPointsFactor() const {
  const juce::ScopedLock lock(lock_);
  return inner_->getHeightToPointsFactor();
}

bool CachingTypeface::isHinted() const {
  const juce::ScopedLock lock(lock_);
  return inner_->isHinted();
}

float CachingTypeface::getStringWidth(const juce::String& text) {
  // The key is built before locking, so other threads don't wait for the text conversion.
  const auto key = keyOf(text);
  const juce::ScopedLock lock(lock_);
  // The lookup gives a pointer, so a cached width of 0 still counts as a hit.
  if (const auto* width = widths_.find(key)) return *width;
  const float width = inner_->getStringWidth(text);
  widths_.put(key, width);
  return width;
}

void CachingTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                        juce::Array<float>& xOffsets) {
  const auto key = keyOf(text);
  const juce::ScopedLock lock(lock_);
  if (const auto* run = glyphRuns_.find(key)) {
    glyphs.clearQuick();
    glyphs.addArray(run->glyphs.data(), static_cast<int>(run->glyphs.size()));
    xOffsets.clearQuick();
    xOffsets.addArray(run->xOffsets.data(), static_cast<int>(run->xOffsets.size()));
    return;
  }
  // The caller's arrays may hold something already: only what the inner
  // typeface adds belongs to this text.
  const int glyphStart = glyphs.size(), offsetStart = xOffsets.size();
  inner_->getGlyphPositions(text, glyphs, xOffsets);
  // With 3 glyphs in the array beforehand and 2 added, the stored run holds just the items at
  // index 3 and 4.
  GlyphRun run{{glyphs.begin() + glyphStart, glyphs.end()}, {xOffsets.begin() + offsetStart, xOffsets.end()}};
  glyphRuns_.put(key, std::move(run));
}

bool CachingTypeface::getOutlineForGlyph(int glyphNumber, juce::Path& path) {
  const juce::ScopedLock lock(lock_);
  if (const auto* outline = outlines_.find(glyphNumber)) {
    path = *outline;
    return true;
  }
  if (!inner_->getOutlineForGlyph(glyphNumber, path)) return false;
  outlines_.put(glyphNumber, path);
  return true;
}

juce::EdgeTable* CachingTypeface::getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                                       float fontHeight) {
  // The result depends on the transform and the height as well, so the glyph number alone could
  // not serve as its key as it does for outlines.
  const juce::ScopedLock lock(lock_);
  return inner_->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
}

}  // namespace morvanta
