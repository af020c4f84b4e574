'use strict';

// Drag regions: a primary-button press on an element carrying the attribute
// starts a window drag; a double press toggles maximize at once.
const dragRegionAttribute = 'data-host-drag-region';

document.addEventListener('mousedown', (event) => {
  const target = event.target;
  const value = target instanceof Element ? target.getAttribute(dragRegionAttribute) : null;
  if (value === null || value === 'false' || event.button !== 0) {
    return;
  }
  if (event.detail !== 1 && event.detail !== 2) {
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
  window.__HOST_INTERNALS__.invoke('plugin:window|' + command);
});
