/*
 * Fixes the cell size once from the grid's width, then derives the container's height from it on
 * request. Start must run before updateContainerHeight, which multiplies the cellHeight stored
 * there.
 */
#include "markerless/markerless_menu_column_manager.h"

#include <stdexcept>

#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/ui/grid_layout_group.h"
#include "engine/ui/rect_transform.h"

void MarkerlessMenuColumnManager::Start() {
    auto* rect = GetComponent<engine::ui::RectTransform>();
    const float width = rect ? rect->sizeDelta.x : 0.0f;
    const auto margins = static_cast<float>(marginLeft + marginRight);
    // A column count of zero or less is treated as one, which keeps the divisions below valid.
    const auto columns = static_cast<float>(cols > 0 ? cols : 1);
    WIDT = width / columns - margins;
    engine::Log("CELL width = " + core::FormatFloat(WIDT));
    ratio = 0.73239434f;
    cellHeight = WIDT * ratio + 10.0f;
    if (auto* grid = GetComponent<engine::ui::GridLayoutGroup>())
        grid->cellSize = glm::vec2((width - margins) / columns, cellHeight);
    if (!inputFieldPrefab)
        return;
    for (int filler = 0; filler < rows * cols; ++filler)
        engine::Instantiate(inputFieldPrefab, transform());
}

void MarkerlessMenuColumnManager::updateContainerHeight(int n) {
    // Integer division gives 4 and 5 items three rows each; with a cellHeight of 100 both come to
    // 380.
    const float height = cellHeight * static_cast<float>(n / 2 + 1) + 80.0f;
    auto* container = GetComponent<engine::ui::RectTransform>();
    if (!container)
        throw std::logic_error("MarkerlessMenuColumnManager needs a RectTransform on its object");
    container->sizeDelta = glm::vec2(0.0f, height);
}
