#pragma once
// Forward declarations of the UI types, for headers that only pass them around.

namespace engine {

// Drawn pictures and fonts come from the renderer (engine/render); the UI only holds them.
class Font;
class Sprite;
class Texture;

class Canvas;
class CanvasGroup;
class RectTransform;
class RectMask;
class Graphic;
class UiImage;
class RawImage;
class Text;
class ITextMeasure;
class LayoutController;
class AspectRatioFitter;
class GridLayoutGroup;
class EventSystem;
class PointerEventData;
class Selectable;
class Button;
class Toggle;
class ToggleGroup;
class InputField;
class ListCellView;
class RecyclingListView;
class PagedScroller;
class View;
class Popup;
class PopupManager;
class FlowGraph;
class FlowGraphController;
class LocalizationTable;

}  // namespace engine
