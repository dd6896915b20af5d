for (;;) {
  continue missing;
}
