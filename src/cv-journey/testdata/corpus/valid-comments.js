/* A journey
   that does nothing yet */
// TODO: write the steps
