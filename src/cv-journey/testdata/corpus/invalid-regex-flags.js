const re = /abc/gg;
