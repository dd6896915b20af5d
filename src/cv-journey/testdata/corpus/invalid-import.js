import { page } from "playwright";
page.click("#buy");
