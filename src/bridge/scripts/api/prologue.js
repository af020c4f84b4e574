// Global page API `__HOST__`. Each following file builds one module inside
// this function scope; epilogue.js publishes them.
var __HOST_IIFE__ = (function () {
  'use strict';

  // A module is a frozen object without prototype; enumerations are exposed
  // as read-only getters.
  function moduleObject(members, enumerations = {}) {
    const module = Object.create(null);
    Object.assign(module, members);
    for (const [name, enumeration] of Object.entries(enumerations)) {
      Object.defineProperty(module, name, { get: () => enumeration, enumerable: true });
    }
    return Object.freeze(module);
  }
