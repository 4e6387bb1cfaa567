#pragma once

namespace karvoth {

class Engine;
class Painter2D;
class UiSystem;

// Draws the interface toolkit's graphics in drawing order: images as tinted
// rectangles or their registered pictures (filled images cut by their fill
// amount), texts with their rich
// runs aligned in their rectangles and wrapped to their width, and a
// blinking caret in the focused input field.
void PaintUi(Engine& engine, UiSystem& ui, Painter2D& painter);

}  // namespace karvoth
