// The rules of the views that read and change one item, and of the dialogs
// that create and connect items. Registered by ClientServices; each answers
// {"result", "reports"} like every store operation.
//
// Operations (they share the state of one ClientServices: the views' open
// requests and the pending name saves):
//   openNodeBody({view, id})   reads the item with getNode on behalf of the
//       view `view` (any text naming one mounted view). Gives {"node": N},
//       or {"stale": true} when the view asked for another item (or was
//       closed) before this answer came, or {"failed": true} when the item
//       could not be read (the page then leaves for page-not-found). When
//       openMindAtItem read this item ahead with the mind token that is
//       still current, that read is taken instead of a new one (by the
//       first view to ask for it, within 3 s of its answer).
//   openMindAtItem({id, item})  opens mind `id` as syncKB does (same
//       steps, same answer, same `synchronizing`) and, once its token is
//       current, also reads item `item` with it, alongside the mind's
//       record: a page opened at an item then has its body without a
//       second wait. The read is dropped when the mind does not open or at
//       the next openMindAtItem.
//   closeNodeView(view)        forgets the view: an answer still under way
//       gives {"stale": true}. Gives true.
//   saveNodeName({id, name})   saves the name 1000 ms after the last call
//       for that item (updateNodeField); the timer belongs to the engine, so
//       leaving the page does not cancel it. Gives the saved node (and sets
//       the redraw signal when the name is not empty), {"superseded": true}
//       when a later call replaced this one, or nothing when the save failed
//       ("failed to update item").
//   saveNodeConnections({id, selected})  the connect dialog's save: one
//       relation from the item to each selected item not connected yet, and
//       every relation in either direction removed between the item and each
//       connected item not selected; then the redraw signal. Gives {"created":
//       ids, "removed": ids}, or nothing when a request failed.
//   deleteNodeAndRoute({id, slug, areaId?})  deletes the item and gives
//       {"path": where the client goes}: with an area the explorer at it,
//       else the first item connected to it, else the first other item of
//       the applied items, else the library overview. Nothing when the
//       deletion failed ("failed to delete item"); the redraw signal after a
//       deletion.
//   submitNewItem({values, areas, file?, link?, picture?})  the new-item
//       form's save: with `file` ({name, type, blobRef}) a file resource
//       carrying the values; else with `link` ({url, data}) a link resource;
//       else a note, its `picture` stored first (uploadFile) and its address
//       used as the thumbnail (the empty text when it could not be stored:
//       the note is made without a picture). Then the area graph is rebuilt and the redraw signal
//       set. Gives the new node, or nothing.
//   saveNodePicture({id, file?})  the heading's picture: `file` ({name,
//       type, blobRef}) is stored (uploadFile), then its address saved as
//       the item's thumbnail (updateNodeField) and the redraw signal set;
//       without `file` the thumbnail is saved as null. Gives the changed
//       node, or nothing when the file could not be stored (nothing is
//       reported or saved then) or the save failed ("failed to update
//       item").
//
// Selectors:
//   nodeNameError({name, form?})    the text under a name field, or null:
//       the page and sidebars refuse only an empty name, the form one of
//       fewer than 2 characters.
//   newItemFormStart({basedOnFilter?, connectArea?})  {name, areaIds}: the
//       form's first values (the library search text and the applied areas
//       of its area filter when based on the filter; the one applied area
//       named by connectArea when given).
//   connectDialogItems({id, search?})  {items, connected}: the ids of every
//       other applied item whose name contains the search text (letter case
//       ignored), those not connected first; and the ids of the connected.
//   isWebAddress(text)              whether the text passes validURL.
//   linkPreviewOf({url, metadata?})  {name, url, thumbnail, siteIcon,
//       description}: the new-item form's link preview of pasted address.
#pragma once

#include <vector>

#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/store/selectors.h"

namespace corvexa::engine::operations {

inline constexpr const char* kNameTooShort = "Name must be longer than 2 characters";

// The item operations above with their names, sharing one fresh state.
std::vector<NamedStoreOperation> itemOperations();

// Registers the selectors above.
void addItemSelectors(SelectorRegistry& registry);

}  // namespace corvexa::engine::operations
