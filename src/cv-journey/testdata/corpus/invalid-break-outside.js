app.click(x);
break;
