#pragma once

// How readable what a component shows is: the WCAG 2 contrast of two colours, and a render that
// records every glyph it draws, in the colour it is drawn in, over what lies behind it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

/** WCAG 2 relative luminance of an opaque colour. */
inline double Luminance(juce::Colour c)
{
    auto linear = [](juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.getRed()) + 0.7152 * linear(c.getGreen()) + 0.0722 * linear(c.getBlue());
}

/** WCAG 2 contrast ratio of two opaque colours, 1 to 21. */
inline double Contrast(juce::Colour a, juce::Colour b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/** A glyph as it was drawn: its box in the picture, its colour composed over what lay behind it, and
    that colour (the most common one under the box just before the glyph was drawn). */
struct DrawnGlyph
{
    juce::Rectangle<int> bounds;
    juce::Colour ink;
    juce::Colour behind;
};

/** A graphics context that draws into an image through JUCE's software renderer and records each
    glyph that is visible (inside the clip, not fully transparent). With
    drawGlyphs false the glyphs are recorded but left out of the picture. */
class GlyphRecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    GlyphRecordingContext(const juce::Image& target, bool drawGlyphs)
        : image(target), inner(image.createLowLevelContext()), draw(drawGlyphs)
    {
        states.emplace_back();
    }

    std::vector<DrawnGlyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int> o) override
    {
        inner->setOrigin(o);
        State().transform = juce::AffineTransform::translation(o.toFloat()).followedBy(State().transform);
    }
    void addTransform(const juce::AffineTransform& t) override
    {
        inner->addTransform(t);
        State().transform = t.followedBy(State().transform);
    }
    float getPhysicalPixelScaleFactor() override { return inner->getPhysicalPixelScaleFactor(); }
    bool clipToRectangle(const juce::Rectangle<int>& r) override { return inner->clipToRectangle(r); }
    bool clipToRectangleList(const juce::RectangleList<int>& r) override
    {
        return inner->clipToRectangleList(r);
    }
    void excludeClipRectangle(const juce::Rectangle<int>& r) override { inner->excludeClipRectangle(r); }
    void clipToPath(const juce::Path& p, const juce::AffineTransform& t) override { inner->clipToPath(p, t); }
    void clipToImageAlpha(const juce::Image& i, const juce::AffineTransform& t) override
    {
        inner->clipToImageAlpha(i, t);
    }
    bool clipRegionIntersects(const juce::Rectangle<int>& r) override
    {
        return inner->clipRegionIntersects(r);
    }
    juce::Rectangle<int> getClipBounds() const override { return inner->getClipBounds(); }
    bool isClipEmpty() const override { return inner->isClipEmpty(); }
    void saveState() override
    {
        inner->saveState();
        states.push_back(State());
    }
    void restoreState() override
    {
        inner->restoreState();
        if (states.size() > 1)
            states.pop_back();
    }
    void beginTransparencyLayer(float opacity) override
    {
        inner->beginTransparencyLayer(opacity);
        states.push_back(State());
        State().layerOpacity *= opacity;
    }
    void endTransparencyLayer() override
    {
        inner->endTransparencyLayer();
        if (states.size() > 1)
            states.pop_back();
    }
    void setFill(const juce::FillType& fill) override
    {
        inner->setFill(fill);
        State().fill = fill;
    }
    void setOpacity(float opacity) override
    {
        inner->setOpacity(opacity);
        State().fill.setOpacity(opacity);
    }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality q) override
    {
        inner->setInterpolationQuality(q);
    }
    void fillAll() override { inner->fillAll(); }
    void fillRect(const juce::Rectangle<int>& r, bool replace) override { inner->fillRect(r, replace); }
    void fillRect(const juce::Rectangle<float>& r) override { inner->fillRect(r); }
    void fillRectList(const juce::RectangleList<float>& r) override { inner->fillRectList(r); }
    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override { inner->fillPath(p, t); }
    void drawImage(const juce::Image& i, const juce::AffineTransform& t) override { inner->drawImage(i, t); }
    void drawLine(const juce::Line<float>& l) override { inner->drawLine(l); }
    void setFont(const juce::Font& font) override
    {
        inner->setFont(font);
        State().font = font;
    }
    const juce::Font& getFont() override { return inner->getFont(); }
    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        Record(glyphNumber, t);
        if (draw)
            inner->drawGlyph(glyphNumber, t);
    }

private:
    struct Saved
    {
        juce::AffineTransform transform;
        juce::FillType fill;
        juce::Font font;
        float layerOpacity = 1.0f;
    };

    Saved& State() { return states.back(); }

    void Record(int glyphNumber, const juce::AffineTransform& t)
    {
        const Saved& s = State();
        // Text filled with a gradient or an image has no one colour: it is recorded as unreadable.
        const juce::Colour colour = s.fill.isColour() ? s.fill.colour.withMultipliedAlpha(s.layerOpacity)
                                                      : juce::Colours::transparentBlack;
        if (s.fill.isColour() && colour.isTransparent())
            return;
        juce::Path outline;
        s.font.getTypefacePtr()->getOutlineForGlyph(glyphNumber, outline);
        if (outline.isEmpty())
            return;
        // The renderer scales the typeface's outline (1 unit high) to the font, as here.
        const float h = s.font.getHeight();
        const auto local = outline.getBoundsTransformed(
            juce::AffineTransform::scale(h * s.font.getHorizontalScale(), h).followedBy(t));
        if (!inner->clipRegionIntersects(local.getSmallestIntegerContainer()))
            return;
        const auto onImage =
            local.transformedBy(s.transform).getSmallestIntegerContainer().getIntersection(image.getBounds());
        if (onImage.isEmpty())
            return;
        const juce::Colour behind = MostCommonColour(onImage);
        glyphs.push_back({onImage, behind.overlaidWith(colour), behind});
    }

    juce::Colour MostCommonColour(juce::Rectangle<int> area) const
    {
        std::map<juce::uint32, int> counts;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ++counts[image.getPixelAt(x, y).getARGB()];
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        return juce::Colour(most->first);
    }

    juce::Image image;
    std::unique_ptr<juce::LowLevelGraphicsContext> inner;
    bool draw;
    std::vector<Saved> states;
};

/** A component's picture and the glyphs drawn in it. */
struct TextRender
{
    juce::Image image;
    std::vector<DrawnGlyph> glyphs;
};

/** Paints component and its children into a picture of its size, as its window would show it, and
    records each visible glyph (drawGlyphs false leaves the glyphs out of the picture). Message
    thread. */
inline TextRender RenderRecordingText(juce::Component& component, bool drawGlyphs = true)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true,
                      juce::SoftwareImageType());
    GlyphRecordingContext context(image, drawGlyphs);
    {
        juce::Graphics g(context);
        component.paintEntireComponent(g, true);
    }
    return {image, std::move(context.glyphs)};
}
