// What the page has and jsdom lacks: IndexedDB, where the core keeps its copies of what it read.
import 'fake-indexeddb/auto';
