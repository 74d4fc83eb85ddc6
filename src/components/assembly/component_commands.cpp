/*
 * Creates the component that a creating command names and sets its properties from the command's
 * expressions. MakeOrder builds one fixed list of property ids, once, through a function-local
 * static. ApplyProps walks that list and evaluates each expression the command holds. It hands the
 * value, or DefaultValue when evaluation gives nothing, to ApplyOne, which treats name, parent,
 * left and text itself and passes every other id to SetProp. Setter errors are held back so the
 * remaining properties are still set. RunComponentCommand starts the component only while the root
 * still contains it.
 */
#include "components/assembly/component_commands.h"

#include <array>
#include <exception>
#include <memory>

#include "components/images/kova_custom_image.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/prop_dispatch.h"
#include "core/errors.h"
#include "core/vocabulary.h"
#include "script/commands/component_kinds.h"
#include "script/commands/subsystem_commands.h"
#include "script/values/params.h"
#include "script/values/prop_types.h"
#include "script/variables/param_var.h"

namespace kova {

namespace {

// Ids ApplyProps never sets: read-only or taken by the component itself.
bool NeverApplied(int32_t id) {
  // put drops these ids, so they never reach ApplyOrder even when the range loop in MakeOrder
  // passes over them.
  return id == PR_CARETX || id == PR_CARETY || id == PR_APPEARX || id == PR_APPEARY || id == PR_PLAYING ||
         id == PR_COMPOTYPE;
}

struct TOrder {
  // Holds at most kPropCount ids because `done` lets each id in once; only the first `count`
  // entries are meaningful.
  std::array<int32_t, kPropCount> ids{};
  int32_t count = 0;
};

TOrder MakeOrder() {
  TOrder o;
  std::array<bool, kPropCount> done{};
  // Because of `done`, an id placed early is not added again when a later loop reaches it.
  auto put = [&](int32_t id) {
    if (done[size_t(id)] || NeverApplied(id)) return;
    done[size_t(id)] = true;
    o.ids[size_t(o.count++)] = id;
  };
  // Names and parent first, then the picture, zoom before size, size before position.
  for (int32_t id : {PR_NAME, PR_PARENT, PR_SOURCE, PR_ZOOMX, PR_ZOOMY, PR_POSZOOMED, PR_WIDTH, PR_HEIGHT, PR_LEFT,
                     PR_TOP, PR_COLOR, PR_BARSIZE}) {
    put(id);
  }
  // Done at the end: the mute switch.
  done[PR_MUTEONLOAD] = true;
  // Ids below PR_BORDERWIDTH get into the order only through the leading list or the hover range.
  for (int32_t id = PR_BORDERWIDTH; id < kPropCount; ++id) {
    put(id);
    if (id == PR_HOVERCOLOR) {
      // The hover font ids go straight after PR_HOVERCOLOR; when the outer loop reaches them
      // later, `done` skips them.
      for (int32_t hover = PR_FONTHOVERBORDER; hover <= PR_FONTHOVERSHADOWCOLOR; ++hover) put(hover);
    }
  }
  // Clearing the mark lets put add PR_MUTEONLOAD as the very last entry.
  done[PR_MUTEONLOAD] = false;
  put(PR_MUTEONLOAD);
  return o;
}

const TOrder& Order() {
  // Built on the first call; the language makes this static's initialisation happen exactly once.
  static const TOrder order = MakeOrder();
  return order;
}

// The value an id takes when its expression gives no result.
std::unique_ptr<TCustomParam> DefaultValue(int32_t id) {
  const int32_t type = PropValueType(id);
  // Only bool and int types get a default chosen here; a value of any other type stays as
  // CreateParamByType made it.
  std::unique_ptr<TCustomParam> v = CreateParamByType(type);
  if (type == PT_BOOL) {
    // Only PR_VISIBLE and PR_OVERLAY default to true.
    v->SetFlag(id == PR_VISIBLE || id == PR_OVERLAY);
  } else if (type == PT_INT) {
    int32_t d = 0;
    switch (id) {
      case PR_ZOOMX: case PR_ZOOMY: case PR_TEXTDELAY: d = 256; break;
      case PR_ALPHA: d = 255; break;
      case PR_FONTHEIGHT: d = 16; break;
      case PR_VOLUME: d = 1000; break;
      case PR_WAVELEN: d = 100; break;
      case PR_COLOR: case PR_BORDERCOLOR: case PR_HOVERCOLOR: d = -1; break;
      case PR_COLCOUNT: case PR_ROWCOUNT: case PR_AMP: case PR_SMALLCHANGE: case PR_LARGECHANGE:
      case PR_GLYPHWIDTH: case PR_GLYPHHEIGHT: d = 1; break;
      default: break;
    }
    v->SetInt(d);
  }
  return v;
}

void ApplyOne(TKovaBaseList& root, TKovaObject& c, int32_t id, const TCustomParam& value) {
  switch (id) {
    case PR_NAME: {
      const std::string name = value.GetStr();
      // An empty name leaves the component's current name unchanged.
      if (!name.empty()) c.SetName(name);
      return;
    }
    case PR_PARENT: {
      const std::string name = value.GetStr();
      TKovaControl* parent = name.empty() ? nullptr : root.FindControl(name);
      // An empty or unknown parent name falls back to the active screen layer.
      c.SetParent(parent ? parent : root.ActiveBase());
      return;
    }
    case PR_LEFT:
      // For an image with reanchoring on, the horizontal and vertical recalculation runs before
      // the new left is set.
      if (auto* image = dynamic_cast<TKovaCustomImage*>(&c); image && image->GetReanchor()) {
        image->RecalcHorz();
        image->RecalcVert();
      }
      c.SetLeft(value.GetInt());
      return;
    case PR_TEXT:
      // A window's text set at creation is the component's own: no record-mode change here.
      c.SetText(value.GetStr());
      return;
    default:
      SetProp(c, id, value);
  }
}

}  // namespace

std::span<const int32_t> ApplyOrder() {
  const TOrder& o = Order();
  return std::span<const int32_t>(o.ids.data(), size_t(o.count));
}

void ApplyProps(TKovaBaseList& root, TKovaObject& component, TComComponent& command, TCallMan& callman) {
  std::exception_ptr first_error;
  for (int32_t id : ApplyOrder()) {
    TKovaParser* expr = command.Prop(id);
    // An id without an expression is skipped, so the component keeps whatever value it was created
    // with.
    if (!expr) continue;
    // A component that an earlier setter removed gets nothing more.
    if (!root.Contains(&component)) break;
    try {
      if (const TCustomParam* value = EvalExpr(*expr, callman)) {
        ApplyOne(root, component, id, *value);
      } else {
        ApplyOne(root, component, id, *DefaultValue(id));
      }
    } catch (const EKovaError&) {
      // Only the first EKovaError is kept and later ones are dropped; an exception of any other
      // type leaves the loop at once.
      if (!first_error) first_error = std::current_exception();
    }
  }
  // If the SOURCE and COLOR setters both throw, every other id is still applied, and then SOURCE's
  // error is raised.
  if (first_error) std::rethrow_exception(first_error);
}

TKovaObject* RunComponentCommand(TKovaBaseList& root, TComComponent& command, TCallMan& callman) {
  const TCompoType type = ComponentTypeOf(command.ComType());
  if (type == KT_NONE) return nullptr;
  TKovaObject* c = root.CreateComponent(uint8_t(type));
  if (!c) return nullptr;
  c->TakeCommandExpressions(command);
  std::exception_ptr error;
  try {
    ApplyProps(root, *c, command, callman);
  } catch (const EKovaError&) {
    error = std::current_exception();
  }
  // StartOnCreation runs even after a setter error, as long as the component is still in the root;
  // the error is raised afterwards, so the caller gets it instead of the pointer.
  if (root.Contains(c)) c->StartOnCreation();
  if (error) std::rethrow_exception(error);
  // A component that was created but then removed by one of its setters yields nullptr.
  return root.Contains(c) ? c : nullptr;
}

}  // namespace kova
