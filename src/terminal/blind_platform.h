// The blind layer: nothing is drawn and nothing is read; keys come only from
// the key script, which ends the process with status 101 when it runs out.
#pragma once

#include "terminal/platform.h"

class BlindPlatform final : public Platform {
public:
    // 640 by 480 pixels in cells of 8 by 19: 80 columns, 25 rows.
    CanvasGeometry open_canvas(const std::string&) override { return canvas_geometry(); }
    CanvasGeometry canvas_geometry() const override { return {8, 19, 640, 480}; }
    void draw_text(int, int, std::string_view, int, int) override {}
    void fill_rect(const PixelRect&, int) override {}
    void draw_line(int, int, int, int, int, int, int) override {}
    int text_width(std::string_view text) override { return 8 * static_cast<int>(text.size()); }
    void set_clip(const PixelRect*) override {}
    int wait_event(MouseEvent&) override;
    bool input_pending() override { return false; }
    void beep() override {}
};
