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

  // Lets several classes share one written-out group of methods: each is
  // added to `target` (a prototype, or a class for statics) non-enumerable,
  // as a class body would add it. A name `target` already reaches stays.
  function addMethods(target, ...sources) {
    for (const source of sources) {
      for (const name of Object.getOwnPropertyNames(source)) {
        if (!(name in target)) {
          Object.defineProperty(target, name, { ...Object.getOwnPropertyDescriptor(source, name), enumerable: false });
        }
      }
    }
  }
