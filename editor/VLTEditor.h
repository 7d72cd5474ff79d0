#pragma once

#include "editor/VLTEditorBase.h"

class CVLTRotary;
class CVLTVUMeter;

/** The effect's editor: the frame plus the panel of seven knobs and two linked level meters on the
    post chain's results modules. 505 x 200. Message thread. */
class CVLTEditor : public CVLTEditorBase
{
public:
    /** Panel widget ids. */
    enum EPanelWidgetId
    {
        wid_firstKnob = 20002,
        wid_voicesKnob = 20004,
    };
    /** Results modules of the post chain that the meters read. */
    static constexpr int kLeftResultsModule = 10049;
    static constexpr int kRightResultsModule = 10050;
    static constexpr int kWidth = 505;
    static constexpr int kHeight = 200;

    /** Builds the frame (the base), the background, the knobs bound to parameters 0 to 6 and the
        meters registered with the engine. */
    explicit CVLTEditor(juce::AudioProcessor& core);
    /** Makes the core forget the editor before anything of it goes. */
    ~CVLTEditor() override;

    /** No command of the effect's own. */
    bool OnCommand(int id, int argument) override;
    /** Takes the meters off the engine while the core's interfaces still work, then the base's. */
    void ReleaseCore() override;

    CVLTRotary* GetKnob(int parameter) const;
    CVLTVUMeter* GetMeter(bool left) const;
};
